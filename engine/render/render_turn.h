#pragma once
// The main thread's render turn: pump input events to the simulation thread, pick up
// the newest scene (executing superseded ones in catch-up mode), execute, present,
// sleep in the background, and measure the render frame rate.
#include <SDL.h>

#include "render/render_context.h"

extern "C" {

// Flags shared with the simulation thread's frame loop.
extern SDL_atomic_t sleep_occurred_flag;
extern SDL_atomic_t wake_occurred_flag;
extern SDL_atomic_t atomic_resize_occurred;
extern SDL_atomic_t atomic_draw_occurred;

// Clears the grid and remembers the game directory (base for screenshot files).
void draw_init(render_context *context, const char *game_dir);
// One render turn; a null context does nothing. The result carries no meaning.
int draw_iteration(render_context *context);

// Counts one presented frame at `now_ms` in the frame-rate ring and updates render_fps
// (samples close after more than 124 ms; the rate covers the last eight samples).
void render_fps_count_frame(render_context *context, uint32_t now_ms);

}  // extern "C"
