// The simulation thread: one frame of Ruby, packing and hand-offs sixty times a second.
#include "host/frame/simulation.h"

#include "audio/audio_steps.h"
#include "host/core/log.h"
#include "host/frame/frame_loop.h"
#include "host/frame/frame_schedule.h"
#include "host/frame/frame_watchdog.h"
#include "host/input/input_events.h"
#include "host/ruby/ruby_frame.h"
#include "host/ruby/ruby_runtime.h"
#include "host/ruby/ruby_thread_backtrace.h"
#include "net/http_client_steps.h"
#include "net/http_server_steps.h"
#include "render/present_pacing.h"
#include "render/render_context.h"
#include "render/render_turn.h"
#include "render/stream/current_scene.h"

namespace velmora {

SDL_atomic_t simulation_finished;

namespace {

// Scenes queued for the main thread beyond this (a second's worth) make the simulation wait:
// only the newest scene is shown, and a main thread that stalls must not leave an unbounded
// queue of them behind.
constexpr int kMaxQueuedScenes = 60;

// Waits while the main thread is kMaxQueuedScenes scenes behind. Returns whether it waited.
bool wait_for_render_thread(render_context *context) {
    if (!context || !context->scene_queue ||
        threadstreamqueue_getcount(context->scene_queue) < kMaxQueuedScenes)
        return false;
    log_debug("Engine", "The main thread is %d frames behind; the simulation waits for it.",
              kMaxQueuedScenes);
    while (threadstreamqueue_getcount(context->scene_queue) >= kMaxQueuedScenes) SDL_Delay(1);
    return true;
}

// How many frames at most start without waiting for their grid line while the game's code
// loads: one queues the main file, the next loads it (a game that never loads still gets
// its frames on the grid after these).
constexpr int kLoadingFramesUnwaited = 2;

fps_meter g_meter;
uint32_t g_next_fps_log = 1000;

struct FrameRates {
    uint32_t simulation;
    uint32_t render;
};

FrameRates measure_frame_rates(render_context *context) {
    FrameRates rates{};
    rates.simulation = static_cast<uint32_t>(fps_iteration(&g_meter) & 0xffffffffu);
    rates.render = context ? static_cast<uint32_t>(SDL_AtomicGet(&context->render_fps)) : 0;
    if (SDL_GetTicks() >= g_next_fps_log) {
        g_next_fps_log += 1000;
        log_spam("Engine", "Simulation fps: %u", rates.simulation);
        log_spam("Render", "Render fps: %u", rates.render);
    }
    return rates;
}

}  // namespace

FrameResult simulation_frame(ruby_host *host, render_context *context, uint32_t slot_ms,
                             uint64_t slot_start) {
    if (SDL_AtomicGet(&sleep_occurred_flag)) return FrameResult::go_on;

    threadstream *stream = threadstream_allocate();
    if (!stream) return FrameResult::stop;
    frame_watchdog_frame_started();
    engine_set_current_scene(stream);
    threadstream_pack_scene_header(stream);

    const FrameRates rates = measure_frame_rates(context);
    const int mark = ruby_frame_begin(host);

    const int64_t reloaded = ruby_frame_load_reload_list(host);
    ruby_frame_report_rates(host, rates.simulation, rates.render);

    frame_replay_input_events(host, context);
    httpserver_frame(host);
    ruby_frame_report_display(host, context);

    const bool resized = SDL_AtomicGet(&atomic_resize_occurred) == 1;
    ruby_frame_report_resize(host, resized);
    SDL_AtomicSet(&atomic_resize_occurred, 0);

    ruby_frame_tick(host, slot_ms);
    ruby_frame_after_tick(host, reloaded >= 1);
    ruby_frame_pack_passes(host, stream);

    if (stream->failed) {
        threadstream_free(stream);
    } else {
        threadstream_stamp_scene_tick(
            stream, static_cast<int32_t>(SDL_GetTicks() - renderstream_tick_offset()));
        if (context && context->scene_queue) {
            scene_queue_hand_off(context, stream, slot_start);
        } else {
            threadstream_free(stream);
        }
    }
    engine_set_current_scene(nullptr);

    audio_frame(host);
    http_tick();
    const bool quit_requested = ruby_frame_quit_requested(host);

    ruby_frame_hand_off_log(host);

    ruby_frame_end(host, mark);
    frame_watchdog_frame_ended();
    return ruby_host_input_state(host)->quit_event_seen || quit_requested ? FrameResult::stop
                                                                          : FrameResult::go_on;
}

int simulation_thread_main(void *arg) {
    auto *context = static_cast<render_context *>(arg);
    ruby_host *host = ruby_host_get();
    SDL_SetThreadPriority(SDL_THREAD_PRIORITY_TIME_CRITICAL);

    ruby_frame_init(host);
    ruby_thread_backtrace_prepare(host);
    g_meter = fps_meter{};
    g_meter.window_start = SDL_GetTicks();

    const FrameClock clock = frame_platform_clock();
    const uint64_t frequency = SDL_GetPerformanceFrequency();
    FrameSchedule schedule(frequency, clock.now(clock.user), SDL_GetTicks());
    bool game_ready = false;
    int loading_frames_unwaited = kLoadingFramesUnwaited;
    while (SDL_AtomicGet(&simulation_finished) == 0) {
        if (SDL_AtomicGet(&atomic_is_first_simulation_iteration) == 1) {
            SDL_AtomicSet(&atomic_draw_occurred, 0);
            while (SDL_AtomicGet(&atomic_draw_occurred) == 0) SDL_Delay(1);
            SDL_AtomicSet(&atomic_is_first_simulation_iteration, 0);
            SDL_Delay(1);
            // The grid starts with the first frame: the wait for the first draw is not
            // game time to catch up.
            schedule = FrameSchedule(frequency, clock.now(clock.user), SDL_GetTicks());
        }
        uint64_t target = schedule.next_due();
        if (!ruby_host_interpreter(host) ||
            simulation_frame(host, context, schedule.slot_ms(), schedule.slot_start()) ==
                FrameResult::stop)
            break;
        if (SDL_AtomicGet(&wake_occurred_flag)) {
            target = schedule.rebase_after_wake(clock.now(clock.user));
            SDL_AtomicSet(&wake_occurred_flag, 0);
        }
        // Time spent waiting for the main thread is not caught up, as time in the
        // background is not: nothing was shown meanwhile.
        if (wait_for_render_thread(context))
            target = schedule.rebase_after_wake(clock.now(clock.user));
        // The first frames queue and load the game's code and run no game tick: the next
        // one starts at once (its slot on the game's clock is still a frame later), so the
        // game's first picture is not held back by grid lines nothing was shown on.
        const bool loading = !game_ready && loading_frames_unwaited > 0;
        if (!game_ready) game_ready = ruby_frame_game_ready(host);
        if (loading)
            --loading_frames_unwaited;
        else
            frame_wait_until(target, schedule.one_ms(), clock);
        schedule.advance(target);
    }
    SDL_AtomicSet(&simulation_finished, 1);
    return 0;
}

}  // namespace velmora
