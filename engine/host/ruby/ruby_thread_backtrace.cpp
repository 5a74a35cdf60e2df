/*
 * Lets another thread read the simulation thread's Ruby call stack. prepare installs a SIGUSR2
 * handler and records the calling thread and its interpreter; request sends that signal and polls
 * until the handler has answered. The handler walks the current context's call frames from
 * innermost down to the base and formats each one into a static buffer through Writer, which
 * appends bytes without snprintf or allocation. The handler fills g_text and then sets g_answered
 * with release ordering; the requester copies the text out once its acquire load sees that flag.
 * Until prepare succeeds, every request returns 0.
 */
#include "host/ruby/ruby_thread_backtrace.h"

#include <SDL.h>
#include <mruby.h>
#include <mruby/debug.h>
#include <mruby/irep.h>
#include <mruby/proc.h>
#include <pthread.h>

#include <atomic>
#include <csignal>
#include <cstring>

#include "host/ruby/ruby_host.h"

namespace {

constexpr int kSignal = SIGUSR2;
// Frames beyond this count are summed up in one "... and N more" line.
constexpr int kMaxFrames = 40;
constexpr size_t kTextSize = 8192;

std::atomic<mrb_state *> g_mrb{nullptr};
std::atomic<bool> g_prepared{false};
pthread_t g_thread;
std::atomic<int> g_answered{0};
// Written only by the signal handler; the requester reads it after seeing g_answered set.
char g_text[kTextSize];

// Appending text by hand: the handler runs in a signal context, where snprintf and the
// allocator are off limits.
struct Writer {
    char *out;
    size_t size;
    size_t used = 0;
    void text(const char *s, size_t length) {
        // Stops at size - 1 bytes, so there is always room for the terminating zero written after
        // the loop.
        for (size_t i = 0; i < length && used + 1 < size; ++i) out[used++] = s[i];
        out[used] = '\0';
    }
    void text(const char *s) {
        if (s) text(s, std::strlen(s));
    }
    void number(uint32_t value) {
        char digits[12];
        size_t count = 0;
        do {
            // Digits are filled from the end of the array backwards: 305 puts '5', '0', '3' at
            // positions 11, 10, 9, then the three bytes from position 9 are appended.
            digits[sizeof digits - 1 - count++] = static_cast<char>('0' + value % 10);
            value /= 10;
        } while (value != 0);
        text(digits + sizeof digits - count, count);
    }
};

void write_frame(Writer &w, mrb_state *mrb, const mrb_callinfo *ci) {
    const RProc *proc = ci->proc;
    if (proc && !MRB_PROC_CFUNC_P(proc) && proc->body.irep) {
        const mrb_irep *irep = proc->body.irep;
        const char *file = nullptr;
        int32_t line = -1;
        // The pc is used only when it lies inside this irep's instruction sequence; otherwise the
        // frame prints as "(unknown)" with no line.
        if (ci->pc && ci->pc >= irep->iseq && ci->pc <= irep->iseq + irep->ilen) {
            // pc points past the instruction being run.
            const uint32_t at = static_cast<uint32_t>(ci->pc - irep->iseq);
            // Example: a pc three instructions in gives at = 3, so the debug info of instruction 2
            // is read.
            const uint32_t index = at > 0 ? at - 1 : 0;
            file = mrb_debug_get_filename(mrb, irep, index);
            line = mrb_debug_get_line(mrb, irep, index);
        }
        w.text(file ? file : "(unknown)");
        if (line >= 0) {
            w.text(":");
            w.number(static_cast<uint32_t>(line));
        }
    } else {
        w.text("(native)");
    }
    if (ci->mid) {
        mrb_int length = 0;
        const char *name = mrb_sym_name_len(mrb, ci->mid, &length);
        if (name) {
            w.text(":in ");
            w.text(name, static_cast<size_t>(length));
        }
    }
    w.text("\n");
}

void on_backtrace_request(int) {
    Writer w{g_text, sizeof g_text};
    g_text[0] = '\0';
    mrb_state *mrb = g_mrb.load();
    const mrb_context *c = mrb ? mrb->c : nullptr;
    // The frame pointer is checked against both ends of the call stack before walking, since the
    // signal can land at any point in the interpreter.
    if (c && c->ci && c->cibase && c->ci >= c->cibase && c->ci < c->ciend) {
        int written = 0;
        const mrb_callinfo *ci = c->ci;
        for (; ci >= c->cibase && written < kMaxFrames; --ci, ++written) write_frame(w, mrb, ci);
        if (ci >= c->cibase) {
            w.text("... and ");
            // ci now points at the first frame not written; with 50 frames, 40 are written and
            // this prints 10.
            w.number(static_cast<uint32_t>(ci - c->cibase + 1));
            w.text(" more\n");
        }
    }
    // The release store publishes the text in g_text before the requester's acquire load sees the
    // flag.
    g_answered.store(1, std::memory_order_release);
}

}  // namespace

extern "C" {

void ruby_thread_backtrace_prepare(ruby_host *host) {
    struct sigaction action {};
    action.sa_handler = on_backtrace_request;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    // When the handler cannot be installed nothing is recorded, g_prepared stays false and every
    // request returns 0.
    if (sigaction(kSignal, &action, nullptr) != 0) return;
    g_thread = pthread_self();
    g_mrb.store(host ? host->mrb : nullptr);
    g_prepared.store(true);
}

int ruby_thread_backtrace_request(char *out, size_t size, uint32_t wait_ms) {
    if (!out || size == 0) return 0;
    out[0] = '\0';
    if (!g_prepared.load()) return 0;
    g_answered.store(0);
    if (pthread_kill(g_thread, kSignal) != 0) return 0;
    const uint32_t start = SDL_GetTicks();
    while (!g_answered.load(std::memory_order_acquire)) {
        // Unsigned subtraction keeps the timeout correct across a wrap of the millisecond counter.
        if (SDL_GetTicks() - start >= wait_ms) return 0;
        SDL_Delay(1);
    }
    Writer w{out, size};
    w.text(g_text);
    return 1;
}

}  // extern "C"
