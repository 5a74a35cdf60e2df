#pragma once
// Present pacing without vertical sync. The simulation makes one scene per slot of its
// 60 Hz grid; how long the slot's tick and the drawing take varies from frame to frame,
// and presenting each scene the moment it is drawn passes that variation on to the
// screen as uneven frame intervals. Instead a scene is presented a fixed delay after its
// slot began, a virtual vertical sync: the delay follows the slowest recent frames, so
// nearly every scene is ready by then.
//
// The delay stays a tenth of a slot short of the next slot, where the simulation thread
// wakes for its next tick: on a machine with few processors the display server's copy of
// a present and that tick compete for one, and presents begun in the last millisecond
// before the tick took over 1.5 ms three to four times as often as earlier ones.
#include <cstdint>

#include "render/render_context.h"
#include "render/stream/threadstream.h"

namespace velmora {

// The delay from a slot's start to its present, in performance-counter units. Pure
// arithmetic so that it can be driven by a test clock.
class PresentPacer {
  public:
    // `delay` carries the learned delay over from the last scene (0 to start).
    explicit PresentPacer(uint64_t frequency, uint64_t delay = 0)
        : margin_(frequency / 1000),
          decay_(frequency / 30'000),
          longest_(frequency / 60 * 9 / 10),
          delay_(delay) {}

    // When to present a scene of the slot starting at `slot_start`, drawn by `ready`:
    // the slot's start plus the delay, or at once when that has passed (or the slot is
    // unknown, 0). Then the delay learns from this scene.
    uint64_t present_at(uint64_t slot_start, uint64_t ready) {
        if (slot_start == 0 || ready < slot_start) return ready;
        const uint64_t due = slot_start + delay_;
        learn(ready - slot_start);
        return due > ready ? due : ready;
    }

    uint64_t delay() const { return delay_; }

  private:
    // A slower scene raises the delay at once to cover it with a millisecond to spare;
    // otherwise it sinks by two milliseconds a second, so one slow scene does not keep every
    // later one waiting for long.
    void learn(uint64_t took) {
        const uint64_t sunk = delay_ > decay_ ? delay_ - decay_ : 0;
        const uint64_t wanted = took + margin_;
        delay_ = wanted > sunk ? wanted : sunk;
        if (delay_ > longest_) delay_ = longest_;
    }

    uint64_t margin_;
    uint64_t decay_;
    uint64_t longest_;
    uint64_t delay_;
};

}  // namespace velmora

extern "C" {

// Simulation thread: queues a finished scene for the render turn, with the start of the
// grid slot it was made for (performance counter; 0 when it belongs to no slot).
void scene_queue_hand_off(render_context *context, threadstream *scene, uint64_t slot_start);

// Main thread: the render turn took `count` scenes off the queue; answers the slot start
// of the last of them (0 when unknown).
uint64_t scene_queue_took(render_context *context, uint32_t count);

// Main thread: the drawn scene of the slot starting at `slot_start` is ready to present;
// waits until its present time when the renderer does not wait for vertical sync itself.
void present_pacing_wait(render_context *context, uint64_t slot_start);

}  // extern "C"
