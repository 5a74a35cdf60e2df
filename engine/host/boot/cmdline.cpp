/*
 * Scans the process arguments once, in order, for the engine's own options. Words that set cvars
 * are applied through cvar_set as they are met, and the game directory and two flags are recorded
 * in a CommandLineResult. The first error stops the scan. find_early_option is a separate pass
 * that main runs before any start-up, and usage_text and version_text build what it prints. Words
 * this scan does not know are passed over without error.
 */
#include "host/boot/cmdline.h"

#include <cstring>

#include "build_info.h"
#include "host/core/cvar.h"

namespace velmora {
namespace {

// Any count of dashes is removed, so "-windowed" and "---windowed" both give "windowed"; a lone
// "-" gives an empty word that matches no option.
const char *strip_dashes(const char *arg) {
    while (*arg == '-') {
        ++arg;
    }
    return arg;
}

bool is_dash_word(const char *arg) { return arg != nullptr && arg[0] == '-'; }

std::string needs_game_dir_first(const char *option) {
    return std::string(
               "The game directory must be provided as the first argument to ./velmora if "
               "you want to use --") +
           option + ".";
}

}  // namespace

CommandLineResult scan_command_line(int argc, char **argv) {
    CommandLineResult result;
    CommandLine &line = result.command_line;
    // Starts at 1 to skip the program name. Only the first positional argument becomes the game
    // directory; later ones, such as the file after --eval or --test, are passed over.
    for (int i = 1; i < argc; ++i) {
        const char *arg = argv[i];
        if (arg == nullptr) {
            continue;
        }
        if (!is_dash_word(arg)) {
            if (line.game_dir == nullptr) {
                line.game_dir = arg;
            }
            continue;
        }
        const char *word = strip_dashes(arg);
        if (std::strcmp(word, "fullscreen") == 0) {
            cvar_set("renderer.fullscreen", "true");
        } else if (std::strcmp(word, "windowed") == 0) {
            cvar_set("renderer.fullscreen", "false");
        } else if (std::strcmp(word, "no-tick") == 0) {
            cvar_set("renderer.start_headless", "true");
        } else if (std::strcmp(word, "eval") == 0) {
            // Order matters: "velmora game --eval f.rb" scans cleanly, but "velmora --eval f.rb
            // game" stops here with the error, because game_dir is still null.
            if (line.game_dir == nullptr) {
                result.error = needs_game_dir_first("eval");
                return result;
            }
        } else if (std::strcmp(word, "test") == 0) {
            cvar_set("renderer.start_headless", "true");
            if (line.game_dir == nullptr) {
                result.error = needs_game_dir_first("test");
                return result;
            }
        } else if (std::strcmp(word, "verify") == 0) {
            cvar_set("renderer.start_headless", "true");
            line.headless = true;
        } else if (std::strcmp(word, "production") == 0) {
            line.production = true;
        } else if (std::strcmp(word, "set") == 0) {
            if (i + 2 >= argc) {
                break;  // too few words follow: "set" and the rest are skipped
            }
            const char *name = argv[i + 1];
            const char *value = argv[i + 2];
            if (name != nullptr && value != nullptr) {
                cvar_set(name, value);
            }
            i += 2;
        }
    }
    return result;
}

// Returns at the first of the two words in argv order, so "--version --help" prints the version.
EarlyOption find_early_option(int argc, char **argv) {
    for (int i = 1; i < argc; ++i) {
        if (!is_dash_word(argv[i])) {
            continue;
        }
        const char *word = strip_dashes(argv[i]);
        if (std::strcmp(word, "help") == 0) {
            return EarlyOption::help;
        }
        if (std::strcmp(word, "version") == 0) {
            return EarlyOption::version;
        }
    }
    return EarlyOption::none;
}

std::string usage_text(const char *program) {
    // main passes null when argc is 0, and the name then defaults to "velmora".
    std::string name = program != nullptr ? program : "velmora";
    return "Usage: " + name +
           " [game-directory] [options]\n"
           "\n"
           "Runs a Velmora game. The game directory holds app/main.rb and metadata/; without\n"
           "one, the game packed into the executable or the mygame folder beside it is run.\n"
           "\n"
           "Options (any number of leading dashes):\n"
           "  --fullscreen             start in full-screen mode\n"
           "  --windowed               start in a window\n"
           "  --no-tick                start without showing a window\n"
           "  --production             behave as a packaged production build\n"
           "  --set <cvar> <value>     set a configuration variable, e.g. --set log.level spam\n"
           "  --eval <file>            evaluate a Ruby file (after the game directory)\n"
           "  --test <file>            run a Ruby test file headless (after the game directory)\n"
           "  --help                   show this text\n"
           "  --version                show the version and build revision\n"
           "  --record, --seed <n>, --replay <file>, --speed <n>\n"
           "                           record or replay the game's input\n"
           "  --replay <file> --verify replay without a window as fast as possible, checking\n"
           "                           the game's state against the recording (exit status 1\n"
           "                           names the first tick that differs)\n"
           "\n"
           "The log goes to standard output and to logs/<gameid>.log in the write directory\n"
           "(the installation directory; the per-user preference directory in production).\n";
}

std::string version_text() {
    return std::string("velmora ") + VELMORA_VERSION + " (" + VELMORA_GIT_HASH + ")\n";
}

}  // namespace velmora
