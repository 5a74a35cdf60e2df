#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <string>

#include "host/boot/crash_handler.h"
#include "host/boot/startup_failure.h"
#include "host/core/sigpipe.h"

namespace {

TEST(StartupCrashHandler, SegfaultPrintsSignalAndBacktraceAndExitsWithOne) {
    EXPECT_EXIT(
        {
            velmora::install_crash_handler();
            std::raise(SIGSEGV);
        },
        ::testing::ExitedWithCode(1), "Error: signal 11:\n.+");
}

// A crashed process must not run its exit-time cleanup (atexit handlers, static
// destructors) while other threads still use what it tears down: the handler ends the
// process at once. The atexit handler here would turn the status into 3.
TEST(StartupCrashHandler, SkipsExitTimeCleanup) {
    EXPECT_EXIT(
        {
            std::atexit([] { std::_Exit(3); });
            velmora::install_crash_handler();
            std::raise(SIGSEGV);
        },
        ::testing::ExitedWithCode(1), "^Error: signal 11:\n");
}

TEST(StartupSigpipe, BrokenPipeNoLongerKillsTheProcess) {
    EXPECT_EXIT(
        {
            ignore_sigpipe();
            ignore_sigpipe();  // a second call changes nothing
            std::raise(SIGPIPE);
            std::exit(7);
        },
        ::testing::ExitedWithCode(7), "");
}

TEST(StartupFailure, ReportGoesToStandardErrorAndExitsWithOne) {
    EXPECT_EXIT(
        {
            setenv("SDL_VIDEODRIVER", "dummy", 1);
            unsetenv("DISPLAY");
            unsetenv("WAYLAND_DISPLAY");
            startup_failure("Couldn't mount '%s' directory: %s", "nope", "not found");
        },
        ::testing::ExitedWithCode(1),
        "\n\nStartup failure!:\nCouldn't mount 'nope' directory: not found\n\n");
}

TEST(StartupFailure, LongMessagesAreCutTo255Characters) {
    const std::string long_text(300, 'x');
    EXPECT_EXIT(
        {
            setenv("SDL_VIDEODRIVER", "dummy", 1);
            unsetenv("DISPLAY");
            unsetenv("WAYLAND_DISPLAY");
            startup_failure("%s", long_text.c_str());
        },
        ::testing::ExitedWithCode(1), ":\nx{255}\n\n$");
}

}  // namespace
