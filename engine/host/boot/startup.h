#pragma once
// Start-up: everything the main-thread loop and the simulation thread need, prepared
// on the main thread in one fixed order. Any failure ends the process through
// startup_failure() (startup_failure.h).
#include <string>

#include "host/boot/cmdline.h"

struct SDL_Thread;

namespace velmora {

// What start-up learns and keeps for the rest of the run.
struct StartupState {
    int argc = 0;
    char **argv = nullptr;
    CommandLine command_line;

    // The installation directory as the platform reports it (with its trailing separator).
    std::string install_dir;
    // The directory mounted as the game at the game-directory step; empty when nothing was
    // mounted there (the game then comes from the executable's archive or the installation
    // directory itself).
    std::string mounted_game_dir;
    bool game_dir_mounted = false;
    // Production build: the command-line word or the marker file in the game.
    bool production = false;
    // The per-user preference directory (production only) and the write directory.
    std::string pref_dir;
    std::string write_dir;

    // Handed to Ruby and the render side: installation directory (or preference
    // directory in production) and game directory.
    std::string base_dir;
    std::string game_dir;

    // The helper thread loading the framework during the window's creation (joined before
    // anything else touches the interpreter); null when none runs.
    SDL_Thread *framework_loader = nullptr;
};

// The state filled by run_startup(); valid after it returned.
StartupState &startup_state();

// Runs every start-up step in order. Returns only on success.
void run_startup(int argc, char **argv);

}  // namespace velmora
