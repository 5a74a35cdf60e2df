#pragma once
// The engine's own scan of the command line. The Ruby runtime receives the full
// argument list separately and acts on the options it knows.
#include <string>

namespace velmora {

struct CommandLine {
    // The first positional argument (the game directory), or null.
    const char *game_dir = nullptr;
    // The word "production" was given.
    bool production = false;
    // The word "verify" was given: a replay checked without a window or a display.
    bool headless = false;
};

struct CommandLineResult {
    CommandLine command_line;
    // Non-empty when the scan must end start-up with this message.
    std::string error;
};

// Scans argv[1..argc-1]: positional arguments, dash words with any number of leading
// dashes. The words that set cvars apply them through cvar_set as they are met.
CommandLineResult scan_command_line(int argc, char **argv);

// The words handled before start-up proper: "help" and "version" with any dashes.
enum class EarlyOption { none, help, version };
EarlyOption find_early_option(int argc, char **argv);
std::string usage_text(const char *program);
std::string version_text();

}  // namespace velmora
