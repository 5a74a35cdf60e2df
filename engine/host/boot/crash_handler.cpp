#include "host/boot/crash_handler.h"

#include <execinfo.h>
#include <unistd.h>

#include <csignal>
#include <cstddef>

namespace velmora {
namespace {

constexpr int kMaxBacktraceFrames = 10;

void write_stderr(const char *text, size_t length) {
    while (length > 0) {
        const ssize_t written = write(2, text, length);
        if (written <= 0) return;
        text += written;
        length -= static_cast<size_t>(written);
    }
}

// The process is in an unknown state here (another thread may hold the stdio or heap
// lock, globals may be corrupt), so only async-signal-safe calls: write(2) instead of
// stdio, and _exit instead of exit, which would run atexit handlers and static
// destructors while the engine's other threads still use them.
void on_crash(int signal_number) {
    // "Error: signal %d:\n", formatted by hand: snprintf is not async-signal-safe.
    char digits[16];
    size_t count_digits = 0;
    auto value = static_cast<unsigned>(signal_number);  // signal numbers are positive
    do {
        digits[sizeof digits - 1 - count_digits++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    write_stderr("Error: signal ", 14);
    write_stderr(digits + sizeof digits - count_digits, count_digits);
    write_stderr(":\n", 2);
    void *frames[kMaxBacktraceFrames];
    const int count = backtrace(frames, kMaxBacktraceFrames);
    backtrace_symbols_fd(frames, count, 2);
    _exit(1);
}

}  // namespace

void install_crash_handler() {
    // The first backtrace() loads the unwinder, which allocates; do it now rather than
    // inside the handler, where the crash may have happened in the allocator.
    void *frame[1];
    backtrace(frame, 1);
    std::signal(SIGSEGV, on_crash);
}

}  // namespace velmora
