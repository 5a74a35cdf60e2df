/*
 * Installs a SIGSEGV handler that prints the signal number and up to ten stack frames to standard
 * error, then exits with status 1.
 */
#include "host/crash_handler.h"

#include <execinfo.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>

namespace velmora {
namespace {

constexpr int kMaxBacktraceFrames = 10;

void on_crash(int signal_number) {
    std::fprintf(stderr, "Error: signal %d:\n", signal_number);
    void *frames[kMaxBacktraceFrames];
    const int count = backtrace(frames, kMaxBacktraceFrames);
    // Descriptor 2 is standard error; writing the symbols straight to it needs no allocation.
    backtrace_symbols_fd(frames, count, 2);
    std::exit(1);
}

}  // namespace

void install_crash_handler() {
    std::signal(SIGSEGV, on_crash);
}

}  // namespace velmora
