#pragma once
// The simulation's fixed 60 Hz grid, kept apart from the platform clock so that catch-up
// after a slow frame and the re-base after waking from the background can be driven by a
// test clock.
#include <cstdint>

namespace velmora {

// A high-resolution counter and a way to sleep for a number of its ticks; the simulation
// thread uses the platform's.
struct FrameClock {
    uint64_t (*now)(void *user);
    void (*sleep)(void *user, uint64_t ticks);
    void *user;
};

class FrameSchedule {
  public:
    // `now_ms` is the platform's millisecond tick count read together with `now`; the
    // grid's millisecond clock (slot_ms) starts from it.
    FrameSchedule(uint64_t frequency, uint64_t now, uint32_t now_ms = 0)
        : frequency_(frequency),
          step_(frequency / 60),
          one_ms_(frequency / 1000),
          base_(now),
          origin_(now),
          origin_ms_(now_ms) {}

    // The counter value the frame now running is due to end at: the next grid line. A
    // frame that overran finds this already passed, so the frames after it run back to
    // back until the grid is caught up; none is skipped.
    uint64_t next_due() const { return base_ + step_; }

    // After waking from the background the grid restarts from the present, so the time
    // spent asleep is not caught up: the target lies just behind now.
    uint64_t rebase_after_wake(uint64_t now) const { return now - one_ms_; }

    // The frame's wait is over: the next frame's slot starts at the target.
    void advance(uint64_t target) { base_ = target; }

    // The start of the running frame's slot on the grid, in the platform's milliseconds.
    // Frames that catch up run back to back but their slots stay a frame apart, so the
    // game's clock (and its 15 ms step guard) sees every one of them as a full frame.
    uint32_t slot_ms() const {
        const uint64_t elapsed = base_ - origin_;
        const uint64_t ms = elapsed / frequency_ * 1000 + elapsed % frequency_ * 1000 / frequency_;
        return origin_ms_ + static_cast<uint32_t>(ms);
    }

    // The start of the running frame's slot on the counter.
    uint64_t slot_start() const { return base_; }

    uint64_t step() const { return step_; }
    uint64_t one_ms() const { return one_ms_; }

  private:
    uint64_t frequency_;
    uint64_t step_;
    uint64_t one_ms_;
    uint64_t base_;
    uint64_t origin_;
    uint32_t origin_ms_;
};

// Sleeps until a quarter of a millisecond before the target, then spins on the counter until
// it is reached. Returns at once when the target has already passed. The spin is short
// because the main thread may need the processor then to present the last scene on time.
void frame_wait_until(uint64_t target, uint64_t one_ms, const FrameClock &clock);

// The platform's performance counter and a sleep for a number of its ticks.
FrameClock frame_platform_clock();

}  // namespace velmora
