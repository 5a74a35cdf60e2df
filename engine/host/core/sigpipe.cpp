/*
 * Ignores SIGPIPE the first time it is called, and a flag skips every later call.
 */
#include "host/core/sigpipe.h"

#include <csignal>

namespace {
bool sigpipe_ignored = false;
}

extern "C" void ignore_sigpipe(void) {
    if (sigpipe_ignored) {
        return;
    }
    std::signal(SIGPIPE, SIG_IGN);
    sigpipe_ignored = true;
}
