/*
 * Waits for a performance-counter target by sleeping for most of the time and spinning through the
 * last quarter millisecond, and builds the FrameClock backed by the platform counter.
 */
#include "host/frame/frame_schedule.h"

#include <SDL.h>

#include <chrono>
#include <thread>

namespace velmora {

void frame_wait_until(uint64_t target, uint64_t one_ms, const FrameClock &clock) {
    const uint64_t spin = one_ms / 4;
    for (;;) {
        const uint64_t now = clock.now(clock.user);
        if (now >= target) return;
        // Stops sleeping once within the spin margin: with one_ms at 1000 ticks the margin is 250
        // ticks.
        if (target - now <= spin) break;
        clock.sleep(clock.user, target - now - spin);
    }
    while (clock.now(clock.user) < target) {
    }
}

FrameClock frame_platform_clock() {
    return FrameClock{[](void *) -> uint64_t { return SDL_GetPerformanceCounter(); },
                      [](void *, uint64_t ticks) {
                          // Counter ticks become seconds: 500000 ticks at a 10 MHz frequency sleep
                          // for 0.05 s.
                          const double seconds = static_cast<double>(ticks) /
                                                 static_cast<double>(SDL_GetPerformanceFrequency());
                          std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
                      },
                      nullptr};
}

}  // namespace velmora
