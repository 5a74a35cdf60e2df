// The main-thread loop, engine shutdown, the frame-rate meter and the clock helpers.
#include "host/frame/frame_loop.h"

#include <physfs.h>

#include <cstdlib>
#include <ctime>

#include "audio/audio_steps.h"
#include "host/core/cvar.h"
#include "host/core/janitor.h"
#include "host/core/log.h"
#include "host/frame/frame_watchdog.h"
#include "host/frame/simulation.h"
#include "host/input/input_events.h"
#include "host/ruby/ruby_runtime.h"
#include "net/http_client_steps.h"
#include "net/http_server_steps.h"
#include "render/render_context.h"
#include "render/render_turn.h"
#include "render/stream/current_scene.h"
#include "render/stream/threadstream.h"
#include "render/text/font_file.h"
#include "render/texture/render_target.h"
#include "render/window_requests.h"

extern "C" {
SDL_atomic_t atomic_is_first_simulation_iteration;
}

namespace {

constexpr int kSimulationStackBytes = 8 * 1024 * 1024;

// Shutdown, in the order that keeps every consumer alive until its producers are gone.
// Returns the status the runtime asks the process to exit with.
int engine_shutdown(render_context *context) {
    http_quit();
    const int status = ruby_host_quit(ruby_host_get());
    audio_quit();
    input_forget_touches(context);  // the touch records hang off the context
    render_context_delete(context);
    engine_set_render_context(nullptr);
    font_file_quit();
    httpserver_quit();
    input_close_controllers(ruby_host_get());
    janitor_quit();
    threadstream_quit();
    cvar_quit();
    log_quit();
    SDL_Quit();
    PHYSFS_deinit();
    return status;
}

// The simulation's first frames, once its first-frame handshake is done, load the game's
// code and bring nothing new to draw: the main thread makes the target the runtime draws
// when the game has loaded meanwhile, unless a scene is already there to be drawn.
void prepare_boot_target_while_loading(render_context *context) {
    if (!context || context->boot_target_prepared ||
        SDL_AtomicGet(&atomic_is_first_simulation_iteration) != 0)
        return;
    if (context->scenes_taken > 1 || threadstreamqueue_getcount(context->scene_queue) > 0) {
        context->boot_target_prepared = 1;  // too late to be free: made when first drawn
        return;
    }
    render_target_prepare_boot(context);
}

}  // namespace

extern "C" {

void frame_loop_reset_state(void) {
    engine_set_current_scene(nullptr);
    SDL_AtomicSet(&atomic_draw_occurred, 0);
    SDL_AtomicSet(&atomic_is_first_simulation_iteration, 1);
}

uint64_t fps_meter_advance(fps_meter *m, uint32_t now_ms) {
    m->frames_in_window += 1;
    uint32_t elapsed = now_ms - m->window_start;
    if (elapsed >= FPS_METER_WINDOW_MS) {
        m->total_ms += elapsed - m->window_ms[m->oldest];
        m->total_frames += m->frames_in_window - m->window_frames[m->oldest];
        m->window_ms[m->oldest] = elapsed;
        m->window_frames[m->oldest] = m->frames_in_window;
        m->oldest = (m->oldest + 1) % FPS_METER_WINDOWS;
        m->window_start = now_ms;
        m->frames_in_window = 0;
        elapsed = 0;
    }
    uint32_t rate = 0;
    uint32_t ms = m->total_ms + elapsed;
    if (ms != 0) {
        double frames = static_cast<double>(m->total_frames + m->frames_in_window);
        rate = static_cast<uint32_t>(frames / (static_cast<double>(ms) / 1000.0) + 0.5);
    }
    return (static_cast<uint64_t>(m->frames_in_window) << 32) | rate;
}

uint64_t fps_iteration(fps_meter *meter) { return fps_meter_advance(meter, SDL_GetTicks()); }

int64_t current_timestamp(void) { return static_cast<int64_t>(std::time(nullptr)); }

void current_datetime(int32_t *year, int32_t *month, int32_t *day, int32_t *hour, int32_t *minute,
                      int32_t *second) {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    if (year) *year = local.tm_year + 1900;
    if (month) *month = local.tm_mon + 1;
    if (day) *day = local.tm_mday;
    if (hour) *hour = local.tm_hour;
    if (minute) *minute = local.tm_min;
    if (second) *second = local.tm_sec > 59 ? 59 : local.tm_sec;
}

void frame_loop_run(render_context *context) {
    SDL_AtomicSet(&wake_occurred_flag, 0);
    SDL_AtomicSet(&sleep_occurred_flag, 0);
    SDL_AtomicSet(&atomic_resize_occurred, 0);
    SDL_AtomicSet(&velmora::simulation_finished, 0);

    draw_iteration(context);

    // From here on the window and the clipboard are reached through the main thread.
    window_requests_init();
    SDL_Thread *thread = SDL_CreateThreadWithStackSize(
        velmora::simulation_thread_main, "simulation", kSimulationStackBytes, context);
    if (!thread) return;

    while (SDL_AtomicGet(&velmora::simulation_finished) == 0) {
        draw_iteration(context);
        prepare_boot_target_while_loading(context);
        window_requests_service(context);
        if (janitor_thread_count() == 0) janitor_tick();
        velmora::frame_watchdog_check(context);
    }

    SDL_WaitThread(thread, nullptr);
    draw_iteration(context);
    if (context && context->last_scene) {
        renderstream_queue_scene(context->last_scene);
        context->last_scene = nullptr;
    }
    std::exit(engine_shutdown(context));
}

}  // extern "C"
