#include "render/present_pacing.h"

#include <SDL.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

uint64_t &slot_entry(render_context *context, uint64_t number) {
    return context->scene_slots[number % SCENE_SLOT_RING_SIZE];
}

// Sleeps until the performance counter reaches `when`. The system's sleep overshoots by
// a few tens of microseconds, well inside a frame's tolerance, and unlike a spin it
// leaves the processor to the simulation thread.
void sleep_until_counter(uint64_t when) {
    const uint64_t now = SDL_GetPerformanceCounter();
    if (when <= now) return;
    const double frequency = static_cast<double>(SDL_GetPerformanceFrequency());
    std::this_thread::sleep_for(std::chrono::duration<double>((when - now) / frequency));
}

}  // namespace

extern "C" {

void scene_queue_hand_off(render_context *context, threadstream *scene, uint64_t slot_start) {
    std::atomic_ref<uint64_t>(slot_entry(context, context->scenes_handed))
        .store(slot_start, std::memory_order_relaxed);
    context->scenes_handed += 1;
    // The queue's lock orders the slot's store before the scene becomes visible.
    threadstreamqueue_putitem(context->scene_queue, scene);
}

uint64_t scene_queue_took(render_context *context, uint32_t count) {
    if (count == 0) return 0;
    context->scenes_taken += count;
    return std::atomic_ref<uint64_t>(slot_entry(context, context->scenes_taken - 1))
        .load(std::memory_order_relaxed);
}

void present_pacing_wait(render_context *context, uint64_t slot_start) {
    if (!context->present_paced) return;
    // Whatever the scene queued for drawing is drawn now, so that the wait below is all
    // that stands between the drawing and the present.
    SDL_RenderFlush(context->renderer);
    velmora::PresentPacer pacer(SDL_GetPerformanceFrequency(), context->present_delay);
    const uint64_t when = pacer.present_at(slot_start, SDL_GetPerformanceCounter());
    context->present_delay = pacer.delay();
    sleep_until_counter(when);
}

}  // extern "C"
