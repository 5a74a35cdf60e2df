#include "render/render_turn.h"

#include "host/core/cvar.h"
#include "render/executor.h"
#include "render/frame_stats.h"
#include "render/present_pacing.h"
#include "render/screenshot.h"

// The input stream carries SDL's native event records back to back.
static_assert(sizeof(SDL_Event) == 56, "input-event records are 56 bytes");

extern "C" {
SDL_atomic_t sleep_occurred_flag;
SDL_atomic_t wake_occurred_flag;
SDL_atomic_t atomic_resize_occurred;
SDL_atomic_t atomic_draw_occurred;
}

namespace {

// The longest a render turn waits for a new scene before drawing the last one again: two
// frames, so that a tick running a little long does not cost a whole redraw of the old
// scene just before its own scene arrives (which would then be late as well).
constexpr uint64_t kRedrawMs = 33;

constexpr uint32_t kEventSize = sizeof(SDL_Event);

void handle_event_locally(render_context *context, const SDL_Event &event) {
    switch (event.type) {
        case SDL_APP_WILLENTERBACKGROUND:
            SDL_AtomicSet(&sleep_occurred_flag, 1);
            SDL_AtomicSet(&wake_occurred_flag, 0);
            break;
        case SDL_APP_DIDENTERFOREGROUND:
            SDL_AtomicSet(&sleep_occurred_flag, 0);
            SDL_AtomicSet(&wake_occurred_flag, 1);
            break;
        case SDL_QUIT:
            // Seen here too: the main thread ends the process itself when the simulation
            // thread cannot answer (frame watchdog).
            if (context->quit_requested_at == 0) {
                const uint32_t now = SDL_GetTicks();
                context->quit_requested_at = now != 0 ? now : 1;
            }
            break;
        case SDL_WINDOWEVENT:
            if (event.window.windowID == context->window_id &&
                event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
                SDL_AtomicSet(&atomic_resize_occurred, 1);
                render_context_update_sizes(context);
            }
            break;
        default:
            break;
    }
}

// Polls every pending SDL event straight into a fresh stream: int count, then the records.
void pump_events(render_context *context) {
    threadstream *stream = threadstream_allocate();
    if (!stream) return;  // the events stay in SDL's queue
    int32_t count = 0;
    threadstream_pack_int(stream, 0);
    threadstream_claim_space(stream, kEventSize);
    while (!stream->failed) {
        auto *slot = reinterpret_cast<SDL_Event *>(stream->data + stream->write_pos);
        SDL_Event event;
        if (!SDL_PollEvent(&event)) break;
        SDL_memcpy(slot, &event, kEventSize);
        handle_event_locally(context, event);
        stream->write_pos += kEventSize;
        ++count;
        if (!threadstream_claim_space(stream, kEventSize)) break;
    }
    if (count >= 1 && !stream->failed) {
        SDL_memcpy(stream->data, &count, 4);
        threadstreamqueue_putitem(context->input_queue, stream);
    } else {
        threadstream_free(stream);
    }
}

}  // namespace

extern "C" void render_fps_count_frame(render_context *context, uint32_t now) {
    context->fps_frames += 1;
    uint32_t elapsed = now - context->fps_last_tick;
    if (elapsed > 124) {
        const uint32_t slot = context->fps_ring_index;
        context->fps_total_ms += elapsed - context->fps_ring_ms[slot];
        context->fps_total_frames += context->fps_frames - context->fps_ring_frames[slot];
        context->fps_ring_frames[slot] = context->fps_frames;
        context->fps_ring_ms[slot] = elapsed;
        context->fps_last_tick = now;
        context->fps_ring_index = (slot + 1) % RENDER_FPS_RING_SIZE;
        context->fps_frames = 0;
        elapsed = 0;
    }
    int fps = 0;
    if (elapsed + context->fps_total_ms != 0)
        fps = static_cast<int>((context->fps_frames + context->fps_total_frames) /
                                   ((elapsed + context->fps_total_ms) / 1000.0) +
                               0.5);
    SDL_AtomicSet(&context->render_fps, fps);
}

extern "C" {

void draw_init(render_context *context, const char *game_dir) {
    if (context) context->grid_set = 0;
    screenshot_set_game_dir(game_dir);
}

int draw_iteration(render_context *context) {
    if (!context) return 0;
    // Redrawing an unchanged scene as fast as the processor allows (no vertical sync: a
    // virtual display, a headless run) takes the processor from the simulation and draws
    // nothing new: wait for the next scene, at most two frames since the last present, so
    // an unchanged scene is still redrawn thirty times a second. With vertical sync the
    // present itself has waited, and this hardly ever does. Before the simulation's first
    // scene (only the start-up scene was taken) the wait is a millisecond: the simulation
    // thread's first frame is itself waiting for a draw.
    if (context->last_scene && threadstreamqueue_getcount(context->scene_queue) == 0) {
        const uint64_t due = context->last_present_ms + (context->scenes_taken > 1 ? kRedrawMs : 1);
        const uint64_t now = SDL_GetTicks64();
        if (due > now)
            threadstreamqueue_wait(context->scene_queue, static_cast<uint32_t>(due - now));
    }
    pump_events(context);

    int pending = threadstreamqueue_getcount(context->scene_queue);
    const uint32_t scenes_taken = pending > 0 ? static_cast<uint32_t>(pending) : 0;
    SDL_AtomicSet(&atomic_draw_occurred, 1);
    SDL_SetRenderTarget(context->renderer, nullptr);

    threadstream *scene = nullptr;
    int repeat = 0;
    const uint64_t slot_start = scene_queue_took(context, scenes_taken);
    if (pending >= 1) {
        threadstream_free(context->last_scene);
        context->last_scene = nullptr;
        scene = threadstreamqueue_getitem(context->scene_queue);
        while (pending > 1 && scene) {
            render_execute_scene(context, scene, 1, 0);
            threadstream_free(scene);
            scene = threadstreamqueue_getitem(context->scene_queue);
            --pending;
        }
    } else {
        scene = context->last_scene;
        repeat = 1;
    }

    int window_draws = 0;
    if (scene) {
        context->needs_clear = 1;
        window_draws = render_execute_scene(context, scene, 0, repeat);
        if (context->needs_clear) {
            SDL_SetRenderDrawColor(context->renderer, context->clear_color[0],
                                   context->clear_color[1], context->clear_color[2], 255);
            SDL_RenderClear(context->renderer);
        }
        context->last_scene = scene;
        scene->read_pos = 0;
    } else {
        SDL_SetRenderDrawColor(context->renderer, 0, 0, 0, 255);
        SDL_RenderClear(context->renderer);
    }

    // A scene that draws nothing in the window (while the game loads, say) shows nothing
    // to pace; left out, its loading time does not hold back the game's first picture.
    if (scene && !repeat && window_draws > 0) present_pacing_wait(context, slot_start);
    SDL_RenderPresent(context->renderer);
    context->last_present_ms = SDL_GetTicks64();
    frame_stats_count_present(scenes_taken, scene && !repeat, window_draws > 0);

    const uint32_t background_sleep = cvar_load(cvar_renderer_background_sleep);
    if (!SDL_AtomicGet(&context->has_keyboard_focus) && background_sleep)
        SDL_Delay(background_sleep);

    render_fps_count_frame(context, SDL_GetTicks());
    return 0;
}

}  // extern "C"
