#pragma once
// The Ruby backtrace of the simulation thread while it runs, read from another thread: for
// the log line that says a game's tick never returned. The simulation thread is asked with
// a signal and writes the backtrace itself, between two of the interpreter's instructions;
// the interpreter's state is never read from another thread.
#include <cstddef>
#include <cstdint>

struct ruby_host;

extern "C" {

// On the simulation thread, before its first frame: remembers the thread and the host and
// installs the signal handler that writes the backtrace.
void ruby_thread_backtrace_prepare(struct ruby_host *host);

// From any other thread: asks the simulation thread for its Ruby backtrace and waits up to
// wait_ms for it. Writes one frame a line ("app/main.rb:3:in tick"), innermost first, at
// most `size` bytes with the terminating zero. Returns 0 when there is no prepared thread
// or it did not answer in time (it may be stuck outside the interpreter, where the
// signal cannot reach it), 1 otherwise.
int ruby_thread_backtrace_request(char *out, size_t size, uint32_t wait_ms);

}  // extern "C"
