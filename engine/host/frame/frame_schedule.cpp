#include "host/frame/frame_schedule.h"

#include <SDL.h>

namespace velmora {

void frame_wait_until(uint64_t target, uint64_t one_ms, const FrameClock &clock) {
    for (;;) {
        const uint64_t now = clock.now(clock.user);
        if (now >= target) return;
        if (target - now < 2 * one_ms) break;
        clock.sleep_ms(clock.user, 1);
    }
    while (clock.now(clock.user) < target) {
    }
}

FrameClock frame_platform_clock() {
    return FrameClock{[](void *) -> uint64_t { return SDL_GetPerformanceCounter(); },
                      [](void *, uint32_t ms) { SDL_Delay(ms); }, nullptr};
}

}  // namespace velmora
