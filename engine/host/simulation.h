#pragma once
// The simulation thread: the Ruby runtime, packing and audio, on a fixed 60 Hz grid.
#include <SDL.h>

#include <cstdint>

#include "host/ruby_host.h"
#include "render/render_context.h"

namespace velmora {

// Raised by the simulation thread when its loop ends; the main loop stops on it.
extern SDL_atomic_t simulation_finished;

enum class FrameResult { go_on, stop };

// One simulation frame (Ruby tick, scene packing, hand-offs), in the engine's fixed order.
FrameResult simulation_frame(ruby_host *host, render_context *context);

// Thread body; the argument is the render context.
int simulation_thread_main(void *context);

// The frame schedule, kept apart from the clock so that it can be checked on its own.
struct FrameSchedule {
    uint64_t step;    // counter ticks per frame (frequency / 60)
    uint64_t one_ms;  // counter ticks per millisecond
    uint64_t base;    // start of the current frame slot
};

FrameSchedule frame_schedule_start(uint64_t frequency, uint64_t now);
// The counter value the frame that just ran must wait for; after a wake-up the grid
// restarts from the present.
uint64_t frame_schedule_target(const FrameSchedule &schedule, bool woke, uint64_t now);

}  // namespace velmora
