#include "host/frame/frame_watchdog.h"

#include <SDL.h>
#include <unistd.h>

#include "host/core/janitor.h"
#include "host/core/log.h"
#include "host/ruby/ruby_thread_backtrace.h"
#include "render/render_context.h"

namespace velmora {
namespace {

// SDL_GetTicks() when the running frame started (1 for a frame started at 0); 0 between
// frames.
SDL_atomic_t g_frame_started;

// Main thread only.
uint32_t g_noticed_frame = 0;
uint32_t g_last_hand_off = 0;

constexpr uint32_t kHandOffEveryMs = 1000;
constexpr uint32_t kBacktraceWaitMs = 1000;
constexpr size_t kBacktraceSize = 8192;

// Writes what was logged so far: the simulation thread, which normally hands the log on at
// the end of each frame, is not getting there.
void write_log_now() {
    log_hand_off(nullptr, nullptr);
    if (janitor_thread_count() == 0) {
        janitor_tick();
    } else {
        janitor_wait_until_idle(-1);
    }
}

[[noreturn]] void end_without_the_tick(uint32_t running_ms) {
    log_error("Engine",
              "The game's tick did not return: it has been running for %u seconds and the quit "
              "request cannot wait for it. Ending without a clean shutdown.",
              running_ms / 1000);
    write_log_now();
    char trace[kBacktraceSize];
    if (ruby_thread_backtrace_request(trace, sizeof trace, kBacktraceWaitMs) && trace[0]) {
        log_error("Engine", "The tick was running:");
        log_multiline("Engine", LOG_LEVEL_ERROR, trace);
    } else {
        log_error("Engine", "The tick's Ruby backtrace could not be read.");
    }
    write_log_now();
    log_quit_leaving_lock();
    // The simulation thread still runs: nothing may be torn down under it, and exit()
    // would run static destructors it may be using.
    _exit(1);
}

}  // namespace

void frame_watchdog_frame_started() {
    const uint32_t now = SDL_GetTicks();
    SDL_AtomicSet(&g_frame_started, static_cast<int>(now != 0 ? now : 1));
}

void frame_watchdog_frame_ended() { SDL_AtomicSet(&g_frame_started, 0); }

void frame_watchdog_check(render_context *context) {
    const auto started = static_cast<uint32_t>(SDL_AtomicGet(&g_frame_started));
    if (started == 0) return;
    const uint32_t now = SDL_GetTicks();
    const uint32_t running = now - started;
    if (running >= kStuckFrameNoticeMs && g_noticed_frame != started) {
        g_noticed_frame = started;
        log_warn("Engine",
                 "The game's tick has been running for %u seconds and has not returned. A quit "
                 "request now ends the process without a clean shutdown.",
                 running / 1000);
    }
    if (g_noticed_frame == started && now - g_last_hand_off >= kHandOffEveryMs) {
        g_last_hand_off = now;
        write_log_now();
    }
    const uint32_t quit_at = context ? context->quit_requested_at : 0;
    if (quit_at != 0 && now - quit_at >= kStuckQuitGraceMs && running >= kStuckQuitGraceMs) {
        end_without_the_tick(running);
    }
}

}  // namespace velmora
