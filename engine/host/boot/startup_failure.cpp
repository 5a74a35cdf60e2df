#include "host/boot/startup_failure.h"

#include <SDL.h>
#include <physfs.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "host/core/log.h"

extern "C" [[noreturn]] void startup_failure(const char *fmt, ...) {
    // Whatever was logged so far is the best clue to what went wrong: write it out first.
    log_emergency_quit();

    char message[256];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(message, sizeof message, fmt, ap);
    va_end(ap);

    std::fprintf(stderr, "\n\n%s:\n%s\n\n", "Startup failure!", message);
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Startup failure!", message, nullptr);
    if (PHYSFS_isInit()) {  // deinit of a never-initialised file system crashes
        PHYSFS_deinit();
    }
    SDL_Quit();
    std::exit(1);
}
