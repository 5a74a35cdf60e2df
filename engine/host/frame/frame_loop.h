#pragma once
// The two loops that run after start-up: the main thread's draw loop and, beside it, the
// simulation thread's 60 Hz frame loop (simulation.h). Also the frame-rate meter and the
// clock helpers both loops and extensions use.
#include <SDL.h>

#include <cstdint>

struct render_context;

extern "C" {

// 1 from start-up until the simulation thread's first-frame handshake is done.
extern SDL_atomic_t atomic_is_first_simulation_iteration;

enum { FPS_METER_WINDOWS = 8, FPS_METER_WINDOW_MS = 125 };

// Frame rate over the eight most recent windows of at least 125 ms.
struct fps_meter {
    uint32_t total_ms;
    uint32_t total_frames;
    uint32_t window_start;
    uint32_t frames_in_window;
    uint32_t window_ms[FPS_METER_WINDOWS];
    uint32_t window_frames[FPS_METER_WINDOWS];
    uint32_t oldest;
};

// Advances the meter by one frame at the platform's current tick. The rate is in the low
// 32 bits, the frames counted in the current window in the high 32 bits.
uint64_t fps_iteration(struct fps_meter *meter);
// The same at a given millisecond tick.
uint64_t fps_meter_advance(struct fps_meter *meter, uint32_t now_ms);

int64_t current_timestamp(void);
// Local time; any null pointer is skipped. A leap second reads as 59.
void current_datetime(int32_t *year, int32_t *month, int32_t *day, int32_t *hour, int32_t *minute,
                      int32_t *second);

// Start-up (clear_frame_state): clears the draw-occurred flag, raises the first-iteration flag and
// forgets the current scene stream.
void frame_loop_reset_state(void);

// The main-thread loop. Returns only when the simulation thread could not be created (the
// platform's error says why); otherwise the process exits with status 0 after shutdown.
void frame_loop_run(struct render_context *context);

}  // extern "C"
