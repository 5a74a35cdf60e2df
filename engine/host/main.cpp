// Entry point: the early options, the crash handler, start-up, then the main-thread loop.
#include <cstdio>

#include "host/cmdline.h"
#include "host/crash_handler.h"
#include "host/startup.h"

int main(int argc, char **argv) {
    switch (velmora::find_early_option(argc, argv)) {
    case velmora::EarlyOption::help:
        std::fputs(velmora::usage_text(argc > 0 ? argv[0] : nullptr).c_str(), stdout);
        return 0;
    case velmora::EarlyOption::version:
        std::fputs(velmora::version_text().c_str(), stdout);
        return 0;
    case velmora::EarlyOption::none:
        break;
    }

    velmora::install_crash_handler();
    velmora::run_startup(argc, argv);
    // The main-thread loop takes over here once the frame loop lands; until then the run
    // ends with the engine's shutdown of what start-up brought up.
    velmora::shutdown_after_startup();
    return 0;
}
