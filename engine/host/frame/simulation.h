#pragma once
// The simulation thread: the Ruby runtime, packing and audio, on a fixed 60 Hz grid.
#include <SDL.h>

#include <cstdint>

struct render_context;
struct ruby_host;

namespace velmora {

// Raised by the simulation thread when its loop ends; the main loop stops on it.
extern SDL_atomic_t simulation_finished;

enum class FrameResult { go_on, stop };

// One simulation frame (Ruby tick, scene packing, hand-offs), in the engine's fixed order.
// `slot_ms` is the frame's place on the 60 Hz grid in milliseconds, the clock the runtime's
// tick is given; `slot_start` is the same place on the performance counter, handed off with
// the scene so that the main thread can pace its present.
FrameResult simulation_frame(ruby_host *host, render_context *context, uint32_t slot_ms,
                             uint64_t slot_start);

// Thread body; the argument is the render context.
int simulation_thread_main(void *context);

}  // namespace velmora
