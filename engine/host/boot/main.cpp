// Entry point: the early options, the crash handler, start-up, then the main-thread loop.
#include <SDL.h>

#include <cstdio>

#include "host/boot/cmdline.h"
#include "host/boot/crash_handler.h"
#include "host/boot/startup.h"
#include "host/boot/startup_failure.h"
#include "host/frame/frame_loop.h"
#include "render/render_context.h"

int main(int argc, char **argv) {
    // This runs before the crash handler and every start-up step, so --help and --version print
    // and exit with 0 even where SDL or the file system could not start.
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
    frame_loop_run(engine_render_context());
    // This line is reached only if frame_loop_run returns. startup_failure never returns, so main
    // needs no return statement after it.
    startup_failure("Couldn't create simulation thread: %s", SDL_GetError());
}
