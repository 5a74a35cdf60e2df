#pragma once
// The render context: the main thread's single state record (window, renderer, the two
// queues to the simulation thread, caches, display metrics, frame-rate ring).
#include <SDL.h>

#include <cstdint>

#include "render/stream/threadstream.h"

extern "C" {

struct texture_map;  // texture cache (texture_cache.h)
struct cursor_map;   // cursor cache
struct font_map;     // font cache
struct fontatlas;    // one font's glyph atlas

enum { RENDER_FPS_RING_SIZE = 8 };
// More than the scenes the simulation may queue ahead of the main thread.
enum { SCENE_SLOT_RING_SIZE = 128 };

// The display facts the simulation thread reports to the game. The main thread publishes a
// copy whenever the grid or the sizes change; the simulation thread takes it once. Copying
// under a lock keeps the two threads from reading half-updated metrics.
struct display_report {
    int32_t grid_set, grid_origin_x;
    int32_t offset_x, offset_y, logical_width, logical_height;
    int32_t output_width, output_height, scale_percent;
    float render_scale;
};

struct render_context {
    threadstreamqueue *scene_queue;  // finished scenes, simulation -> render
    threadstreamqueue *input_queue;  // input-event streams, render -> simulation
    threadstream *last_scene;        // scene executed last
    uint64_t last_present_ms;        // SDL_GetTicks64 after the last present
    SDL_Window *window;
    SDL_Renderer *renderer;
    SDL_Texture *fallback_texture;
    SDL_Texture *screenshot_texture;
    cursor_map *cursor_map;
    texture_map *texture_map;
    fontatlas *default_font;
    font_map *font_map;
    uint32_t window_id;
    int32_t offset_x, offset_y;
    int32_t logical_width, logical_height;
    int32_t output_width, output_height;
    float render_scale;
    int32_t scale_percent;
    int32_t window_width, window_height;
    int32_t base_width, base_height;
    int32_t max_texture_width, max_texture_height;
    SDL_atomic_t has_keyboard_focus;  // written by the simulation thread (window events)
    int32_t mouse_in_window;
    int32_t needs_clear;
    int32_t landscape;
    uint8_t clear_color[3];
    int32_t grid_origin_x, grid_origin_y, grid_y_direction, grid_set;
    uint32_t fps_total_ms, fps_total_frames, fps_last_tick, fps_frames;
    uint32_t fps_ring_ms[RENDER_FPS_RING_SIZE];
    uint32_t fps_ring_frames[RENDER_FPS_RING_SIZE];
    uint32_t fps_ring_index;
    SDL_atomic_t render_fps;
    // Touch list, maintained by the input layer: first finger, last finger, counter.
    void *touch_first;
    void *touch_last;
    int32_t touch_counter;
    // Input replay (simulation thread): an input stream taken off input_queue whose replay
    // stopped early, so that a key press shows on a tick before its release; the events it
    // has left; and how many frames in a row ended that way.
    threadstream *input_carry;
    int32_t input_carry_left;
    int32_t input_deferred_frames;
    // A published display report the simulation thread has not taken yet (under report_lock).
    int32_t sizes_changed;
    int32_t report_lock;  // spin lock taken with atomic builtins (see render_context.cpp)
    display_report report;
    // SDL_GetTicks() when the render turn first pumped the platform's quit event (at least
    // 1); 0 before. Main thread only.
    uint32_t quit_requested_at;
    // Present pacing (present_pacing.h): the grid slot each queued scene was made for, by
    // hand-off number (written by the simulation thread before the hand-off, read by the
    // main thread once it took the scene); the two counts; the learned present delay; and
    // whether the renderer presents without waiting for vertical sync.
    uint64_t scene_slots[SCENE_SLOT_RING_SIZE];
    uint64_t scenes_handed;  // start-up, then the simulation thread
    uint64_t scenes_taken;   // main thread
    uint64_t present_delay;  // main thread
    int32_t present_paced;
    // SDL's software renderer draws the window into memory: plain sprites of image files are
    // blended into that memory here (software_blit.h) rather than through SDL's blit. The
    // surface drawn into when it is not the window's own (tests draw into a plain surface);
    // null: the window's. The images' pixels are kept for it while they fit in what is left
    // of RENDER_SOFTWARE_BLIT_BUDGET; the others take SDL's way. Main thread only.
    int32_t software_blits;
    SDL_Surface *software_surface;
    uint64_t software_blit_bytes_left;
    // The target the runtime draws once the game has loaded was made ahead of time
    // (render_target_prepare_boot). Main thread only.
    int32_t boot_target_prepared;
    // Rate limit of the invalid mouse-grab error, kept per context so that one window's
    // (or one test's) bad commands do not silence another's.
    int invalid_mouse_grab_logs;
};

// The most memory the copies of images kept for software blits may take, in bytes: most
// games fit whole, and a game with more images than that costs no more than this.
#define RENDER_SOFTWARE_BLIT_BUDGET (UINT64_C(64) << 20)

// The longest background sleep renderer.background_sleep may ask for, in milliseconds.
enum { RENDER_MAX_BACKGROUND_SLEEP_MS = 250 };

// Renderer cvars, registered before the cvar files are read.
extern int32_t cvar_renderer_fullscreen;
extern int32_t cvar_renderer_start_headless;
extern int32_t cvar_renderer_vsync;
extern uint32_t cvar_renderer_background_sleep;
int register_renderer_cvars(void);

// Creates the window and renderer; null (after releasing everything built) on failure.
render_context *render_context_new(void);
void render_context_delete(render_context *context);
// Recomputes the display metrics from the window and renderer output sizes.
void render_context_update_sizes(render_context *context);
// Main thread: publish the current grid and metrics for the simulation thread.
void render_context_publish_display_report(render_context *context);
// Simulation thread: 1 and a copy of the report when one is pending and the grid is set.
int render_context_take_display_report(render_context *context, display_report *out);

// The missing-image texture: a 256 x 256 black and white checkerboard with a red edge.
SDL_Texture *render_context_create_fallback_texture(SDL_Renderer *renderer);

// The engine's render context: created at start-up, deleted and forgotten at shutdown.
render_context *engine_render_context(void);
void engine_set_render_context(render_context *context);

// Scene hand-off hooks.
int renderstream_init(void);
void renderstream_quit(void);
// SDL_GetTicks() of the first call, cached for the process.
uint32_t renderstream_tick_offset(void);
// Releases a scene stream back to the pool; returns 1.
int renderstream_queue_scene(threadstream *stream);

}  // extern "C"
