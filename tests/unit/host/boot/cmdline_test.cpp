/*
 * Drives scan_command_line and find_early_option with argument lists built like a real argv whose
 * first entry is the program name. Each scan case registers the cvars it inspects, scans, compares
 * the cvar values and the returned game directory, production flag, headless flag and error text,
 * then calls cvar_quit so the next case starts from an empty registry. A separate case shows that
 * --set on a name nobody has registered yet leaves a value that a later registration takes up.
 */
#include "host/boot/cmdline.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/core/cvar.h"

namespace {

using velmora::CommandLineResult;
using velmora::EarlyOption;

// Compared whole against result.error, so any change to the wording has to be made here too.
const std::string kEvalError =
    "The game directory must be provided as the first argument to ./velmora if you want to use "
    "--eval.";
const std::string kTestError =
    "The game directory must be provided as the first argument to ./velmora if you want to use "
    "--test.";

// The three ints are the values the cvars renderer.fullscreen, renderer.start_headless and
// test.value must hold after the scan; a null game_dir means none may be reported, and an empty
// error means the scan must succeed.
struct ScanCase {
    std::vector<std::string> args;  // after the program name
    int fullscreen;
    int headless;
    int value;  // of the cvar "test.value" (default 0)
    const char *game_dir;
    bool production;
    std::string error;
};

// The argv pointers point into the caller's strings, so they stay valid only while args lives; the
// cases read result.command_line.game_dir while their args still exist.
CommandLineResult scan(const std::vector<std::string> &args) {
    std::vector<char *> argv{const_cast<char *>("velmora")};
    for (const std::string &arg : args) {
        argv.push_back(const_cast<char *>(arg.c_str()));
    }
    return velmora::scan_command_line(static_cast<int>(argv.size()), argv.data());
}

TEST(CmdScan, WordsPositionalsAndErrors) {
    // Flags take one or more leading dashes and are case sensitive; the first bare word is the
    // game directory and later ones are ignored; a later flag overrides an earlier one; --eval or
    // --test before the game directory is an error; --set takes the next two words as name and
    // value, so in "--set test.value --fullscreen" the flag becomes the value text and fullscreen
    // stays off.
    const std::vector<ScanCase> cases = {
        {{"-fullscreen"}, 1, 0, 0, nullptr, false, ""},
        {{"--fullscreen"}, 1, 0, 0, nullptr, false, ""},
        {{"---fullscreen"}, 1, 0, 0, nullptr, false, ""},
        {{"--Fullscreen"}, 0, 0, 0, nullptr, false, ""},
        {{"fullscreen"}, 0, 0, 0, "fullscreen", false, ""},
        {{"--fullscreen", "--windowed"}, 0, 0, 0, nullptr, false, ""},
        {{"--no-tick"}, 0, 1, 0, nullptr, false, ""},
        {{"--production", "game", "extra"}, 0, 0, 0, "game", true, ""},
        {{"game", "--eval", "script.rb"}, 0, 0, 0, "game", false, ""},
        {{"game", "--test", "t.rb"}, 0, 1, 0, "game", false, ""},
        {{"--eval", "script.rb", "game"}, 0, 0, 0, nullptr, false, kEvalError},
        {{"--test", "t.rb", "game"}, 0, 1, 0, nullptr, false, kTestError},
        {{"--set", "test.value", "7", "game"}, 0, 0, 7, "game", false, ""},
        {{"game", "--set", "test.value"}, 0, 0, 0, "game", false, ""},
        {{"game", "--set"}, 0, 0, 0, "game", false, ""},
        {{"--set", "test.value", "--fullscreen"}, 0, 0, 0, nullptr, false, ""},
        {{"--unknown", "--", "game"}, 0, 0, 0, "game", false, ""},
        {{"game", "--replay", "r.txt", "--verify"}, 0, 1, 0, "game", false, ""},
    };
    // The joined arguments label every failure inside this case through SCOPED_TRACE.
    for (const ScanCase &c : cases) {
        std::string joined;
        for (const std::string &a : c.args) joined += a + " ";
        SCOPED_TRACE(joined);
        // These locals are bound to the cvars by registration, so the scan writes its results
        // straight into them.
        int32_t fullscreen = 0, headless = 0, value = 0;
        ASSERT_EQ(cvar_register_bool("renderer.fullscreen", "d", &fullscreen, 0), 1);
        ASSERT_EQ(cvar_register_bool("renderer.start_headless", "d", &headless, 0), 1);
        ASSERT_EQ(cvar_register_int("test.value", "d", &value, 0), 1);

        const CommandLineResult result = scan(c.args);

        EXPECT_EQ(fullscreen, c.fullscreen);
        EXPECT_EQ(headless, c.headless);
        EXPECT_EQ(value, c.value);
        if (c.game_dir == nullptr) {
            EXPECT_EQ(result.command_line.game_dir, nullptr);
        } else {
            EXPECT_STREQ(result.command_line.game_dir, c.game_dir);
        }
        EXPECT_EQ(result.command_line.production, c.production);
        // Only a verified replay also needs no display at all.
        EXPECT_EQ(result.command_line.headless, joined.find("--verify") != std::string::npos);
        EXPECT_EQ(result.error, c.error);
        // Clearing the registry drops the bindings to the locals before they go out of scope at
        // the end of the iteration.
        cvar_quit();
    }
}

// The scan's --set reaches a name not yet registered; registration then uses that pending text
// instead of its own default "debug".
TEST(CmdScan, SetBeforeRegistrationLeavesAPendingValue) {
    scan({"--set", "log.level", "spam"});
    char *level = nullptr;
    ASSERT_EQ(cvar_register_string("log.level", "d", &level, "debug"), 1);
    EXPECT_STREQ(level, "spam");
    cvar_quit();
}

// find_early_option looks at every argument, not just the first, for help or version with any
// number of dashes; bare words never count.
TEST(CmdEarlyOptions, HelpAndVersionAnywhereWithAnyDashes) {
    const std::vector<std::pair<std::vector<std::string>, EarlyOption>> cases = {
        {{"--help"}, EarlyOption::help},
        {{"-version"}, EarlyOption::version},
        {{"game", "---help"}, EarlyOption::help},
        {{"help", "version"}, EarlyOption::none},  // positional words are game directories
        {{"game", "--fullscreen"}, EarlyOption::none},
    };
    for (const auto &[args, expected] : cases) {
        std::vector<char *> argv{const_cast<char *>("velmora")};
        for (const std::string &arg : args) argv.push_back(const_cast<char *>(arg.c_str()));
        EXPECT_EQ(velmora::find_early_option(static_cast<int>(argv.size()), argv.data()), expected)
            << args.front();
    }
}

}  // namespace
