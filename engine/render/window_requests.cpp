/*
 * Lets other threads set the window title and read the clipboard through one global Requests
 * record that the main thread services each turn. A title is stored as pending and applied by
 * window_requests_service. A clipboard read raises clipboard_wanted under a new ticket and waits
 * on answered_signal until the service stores the text and sets clipboard_answered. Until
 * window_requests_init sets `started`, every caller counts as the main thread and makes the SDL
 * calls itself.
 */
#include "render/window_requests.h"

#include <SDL.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <string>

#include "render/render_context.h"

namespace {

struct Requests {
    std::mutex lock;
    std::condition_variable answered_signal;
    std::atomic<bool> started{false};
    SDL_threadID main_thread = 0;

    std::string title;
    bool title_pending = false;

    // Each read bumps the ticket, so an answer meant for an abandoned read is not stored for a
    // newer one.
    uint64_t clipboard_ticket = 0;
    bool clipboard_wanted = false;
    bool clipboard_answered = false;
    std::string clipboard;
};

Requests g_requests;

bool on_main_thread() {
    // main_thread is written before `started` is stored, so a thread that sees `started` true also
    // sees main_thread.
    return !g_requests.started.load() || SDL_ThreadID() == g_requests.main_thread;
}

void apply_title(render_context *context, const char *title) {
    if (context && context->window) SDL_SetWindowTitle(context->window, title);
}

char *read_clipboard() {
    char *text = SDL_GetClipboardText();
    if (text) return text;
    // A null result becomes a copy of "", so callers see null only when that copy fails.
    return SDL_strdup("");
}

}  // namespace

extern "C" {

void window_requests_init(void) {
    g_requests.main_thread = SDL_ThreadID();
    g_requests.started.store(true);
}

void window_requests_service(render_context *context) {
    Requests &r = g_requests;
    std::string title;
    bool set_title = false;
    bool wanted = false;
    uint64_t ticket = 0;
    {
        std::lock_guard<std::mutex> hold(r.lock);
        if (r.title_pending) {
            // The swap moves the title out and leaves r.title empty, so SDL is called after the
            // lock is released.
            title.swap(r.title);
            r.title_pending = false;
            set_title = true;
        }
        wanted = r.clipboard_wanted && !r.clipboard_answered;
        ticket = r.clipboard_ticket;
    }
    if (set_title) apply_title(context, title.c_str());
    if (!wanted) return;
    // Read without holding the lock: SDL may wait for the clipboard's owner.
    char *text = read_clipboard();
    {
        std::lock_guard<std::mutex> hold(r.lock);
        // The reader may have given up meanwhile, or asked again.
        if (r.clipboard_wanted && r.clipboard_ticket == ticket) {
            try {
                // When the copy runs out of memory, the reader still gets an answer, an empty
                // string, instead of waiting until its timeout.
                r.clipboard = text ? text : "";
            } catch (const std::bad_alloc &) {
                r.clipboard.clear();
            }
            r.clipboard_answered = true;
        }
    }
    SDL_free(text);
    // The notify comes after the lock is released; the woken reader checks clipboard_answered
    // again.
    r.answered_signal.notify_all();
}

void window_request_title(render_context *context, const char *title) {
    if (!title) title = "";
    if (on_main_thread()) return apply_title(context, title);
    std::lock_guard<std::mutex> hold(g_requests.lock);
    try {
        // A newer title overwrites one not yet applied; when memory runs out, the request is
        // dropped.
        g_requests.title = title;
        g_requests.title_pending = true;
    } catch (const std::bad_alloc &) {
    }
}

int window_request_clipboard(char **out_text, uint32_t timeout_ms) {
    *out_text = nullptr;
    if (on_main_thread()) {
        *out_text = read_clipboard();
        return *out_text != nullptr;
    }
    Requests &r = g_requests;
    std::unique_lock<std::mutex> hold(r.lock);
    ++r.clipboard_ticket;
    r.clipboard_wanted = true;
    // Clearing `answered` keeps an earlier read's answer from satisfying this one.
    r.clipboard_answered = false;
    // The predicate form ignores spurious wakeups and, on timeout, returns whether an answer came
    // anyway.
    const bool answered = r.answered_signal.wait_for(hold, std::chrono::milliseconds(timeout_ms),
                                                     [&] { return r.clipboard_answered; });
    // Clearing the flag makes the service drop an answer that arrives after this reader gave up.
    r.clipboard_wanted = false;
    if (!answered) return 0;
    *out_text = SDL_strdup(r.clipboard.c_str());
    return *out_text != nullptr;
}

}  // extern "C"
