/*
 * Builds and tears down the main thread's render context and publishes its display metrics to the
 * simulation thread. render_context_new reads the game's metadata cvars, sets SDL hints, creates
 * the window and renderer, then the fallback texture and fonts. Any failure hands the half-built
 * context to render_context_delete, which works because calloc left every field zero.
 * render_context_update_sizes recomputes the metrics after creation and on resizes, and always
 * ends by publishing a report. The simulation thread takes that report later under the same spin
 * lock. The rest are the renderer cvars, a process-wide context pointer and no-op render stream
 * hooks.
 */
#include "render/render_context.h"

#include <cstring>

#include "host/core/cvar.h"
#include "host/core/log.h"
#include "host/core/prefault.h"
#include "render/display_metrics.h"
#include "render/frame_stats.h"
#include "render/renderer_pick.h"
#include "render/text/font_atlas.h"
#include "render/texture/cursor_cache.h"
#include "render/texture/image.h"
#include "render/texture/texture_cache.h"

extern "C" {
// Storage the cvar system writes through once register_renderer_cvars binds it. Each initial value
// matches the default registered there, so reads before registration see the same values.
int32_t cvar_renderer_fullscreen = 0;
int32_t cvar_renderer_start_headless = 0;
int32_t cvar_renderer_vsync = 1;
uint32_t cvar_renderer_background_sleep = 50;
}

namespace {

// Side of the square fallback texture in pixels. Its rows are kFallbackSize * 4 = 1024 bytes when
// uploaded.
constexpr int kFallbackSize = 256;

// Written only by engine_set_render_context and read by engine_render_context, with no
// synchronisation between them.
render_context *g_engine_render_context = nullptr;

// False both when the cvar is not registered (null pointer) and when it is zero.
bool meta_bool(const char *name) {
    const int32_t *value = cvar_get_bool(name);
    return value && *value;
}

int32_t meta_int(const char *name, int32_t fallback) {
    const int32_t *value = cvar_get_int(name);
    return value ? *value : fallback;
}

// Falls back when the cvar is unregistered or holds a null string pointer. An empty string is
// returned as it is.
const char *meta_string(const char *name, const char *fallback) {
    char **value = cvar_get_string(name);
    return (value && *value) ? *value : fallback;
}

// A one-pixel border takes the edge colour. Inside it, 16-pixel squares alternate by the parity of
// row/16 + (column+15)/16. The +15 makes columns 1..16 one square and 17..32 the next, so the
// first square starts right after the border column. For example, row 20 and column 20 give 1 + 2
// = 3, which is odd, so that pixel is 0xFFFFFFFF.
uint32_t fallback_pixel(int column, int row) {
    // ABGR8888 words: bytes R, G, B, A in memory on a little-endian machine.
    if (row == 0 || column == 0 || row == kFallbackSize - 1 || column == kFallbackSize - 1)
        return 0xFF0000FFu;
    return ((row / 16 + (column + 15) / 16) % 2 == 0) ? 0xFF000000u : 0xFFFFFFFFu;
}

}  // namespace

// Fills a 256 x 256 buffer, creates a static texture and uploads the buffer into it. The buffer is
// freed on every path once it was allocated. The result is null if allocation, creation or upload
// fails; a texture whose upload failed is destroyed rather than returned.
extern "C" SDL_Texture *render_context_create_fallback_texture(SDL_Renderer *renderer) {
    auto *pixels =
        static_cast<uint32_t *>(SDL_malloc(sizeof(uint32_t) * kFallbackSize * kFallbackSize));
    if (!pixels) {
        SDL_OutOfMemory();
        return nullptr;
    }
    for (int row = 0; row < kFallbackSize; ++row)
        for (int column = 0; column < kFallbackSize; ++column)
            pixels[row * kFallbackSize + column] = fallback_pixel(column, row);
    SDL_Texture *texture = SDL_CreateTexture(
        renderer, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STATIC, kFallbackSize, kFallbackSize);
    if (texture) {
        SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
        if (SDL_UpdateTexture(texture, nullptr, pixels, kFallbackSize * 4) != 0) {
            SDL_DestroyTexture(texture);
            texture = nullptr;
        }
    }
    SDL_free(pixels);
    return texture;
}

namespace {

// Starts from the base size and shrinks it to fit display 0 while keeping the aspect ratio. If the
// bounds query fails, the base size is used unchanged. For example, landscape 1280 x 720 on a 1024
// x 768 display gives 1024 x 576. Portrait 720 x 1280 on 1920 x 1080 keeps width 720, but 1280 >=
// 1080, so width becomes 1080 / (1280 / 720.0) = 607 (truncated) and height 1080.
void initial_window_size(int base_w, int base_h, int *out_w, int *out_h) {
    int width = base_w;
    int height = base_h;
    SDL_Rect bounds;
    if (SDL_GetDisplayBounds(0, &bounds) == 0 && bounds.w > 0 && bounds.h > 0) {
        width = SDL_min(base_w, bounds.w);
        if (bounds.w <= base_w)
            height = static_cast<int>(bounds.w / (static_cast<float>(base_w) / base_h));
        if (height >= bounds.h) {
            width = static_cast<int>(bounds.h / (static_cast<float>(height) / width));
            height = bounds.h;
        }
    }
    *out_w = width;
    *out_h = height;
}

// No icon is set when the metadata names none or the image does not load. The surface wraps the
// loaded pixels rather than owning them, so it is freed before free_image releases them.
void set_window_icon(SDL_Window *window) {
    const char *icon = meta_string("game_metadata.icon", "");
    if (!*icon) return;
    int width = 0, height = 0;
    unsigned char *pixels = load_image(icon, &width, &height);
    if (!pixels) return;
    SDL_Surface *surface = SDL_CreateRGBSurfaceWithFormatFrom(pixels, width, height, 32, width * 4,
                                                              SDL_PIXELFORMAT_ABGR8888);
    if (surface) {
        SDL_SetWindowIcon(window, surface);
        SDL_FreeSurface(surface);
    }
    free_image(pixels);
}

// SDL's software renderer draws into the window's own surface, memory shared with the
// display server that the first clear writes whole: backed page by page on those writes,
// 3.6 MB at 1280 x 720 took a quarter of the window's start-up on a virtual machine, where
// each first touch of a page is slow; backed in one request ahead, about half of that.
void prefault_window_surface(SDL_Window *window, SDL_Renderer *renderer) {
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(renderer, &info) != 0 || !(info.flags & SDL_RENDERER_SOFTWARE)) return;
    SDL_Surface *surface = SDL_GetWindowSurface(window);
    if (!surface || !surface->pixels || surface->pitch <= 0 || surface->h <= 0) return;
    velmora::memory_prefault(surface->pixels,
                             static_cast<size_t>(surface->pitch) * static_cast<size_t>(surface->h));
}

// The window is created hidden and shown only after a renderer exists, unless the headless cvar is
// set. On failure it returns false with whatever was already created left in the context for the
// caller to delete.
bool create_window_and_renderer(render_context *context) {
    int width = 0, height = 0;
    initial_window_size(context->base_width, context->base_height, &width, &height);
    SDL_SetHint("SDL_RENDER_LINE_METHOD", "3");
    Uint32 flags = SDL_WINDOW_HIDDEN;
    flags |= cvar_renderer_fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : SDL_WINDOW_RESIZABLE;
    // High-DPI is requested only when both the hd and highdpi metadata flags are set.
    if (meta_bool("game_metadata.hd") && meta_bool("game_metadata.highdpi"))
        flags |= SDL_WINDOW_ALLOW_HIGHDPI;
    context->window =
        SDL_CreateWindow(meta_string("game_metadata.gametitle", ""), SDL_WINDOWPOS_CENTERED,
                         SDL_WINDOWPOS_CENTERED, width, height, flags);
    if (!context->window) return false;
    context->window_id = SDL_GetWindowID(context->window);
    SDL_GetWindowSize(context->window, &context->window_width, &context->window_height);
    set_window_icon(context->window);
    SDL_SetHint("SDL_RENDER_BATCHING", "1");
    context->renderer = renderer_pick_create(context->window, cvar_renderer_vsync);
    if (!context->renderer) return false;
    if (!cvar_renderer_start_headless) SDL_ShowWindow(context->window);
    // Runs before the black clear below, which is the whole-surface write the prefault is meant to
    // precede.
    prefault_window_surface(context->window, context->renderer);
    SDL_SetRenderDrawColor(context->renderer, 0, 0, 0, 255);
    SDL_RenderClear(context->renderer);
    SDL_RenderPresent(context->renderer);
    SDL_RendererInfo info;
    // A reported maximum of 0 becomes 2048. If the info query fails, present_paced and
    // software_blits keep their calloc zeros, so presents are not paced and software blits stay
    // off.
    if (SDL_GetRendererInfo(context->renderer, &info) == 0) {
        context->max_texture_width = info.max_texture_width ? info.max_texture_width : 2048;
        context->max_texture_height = info.max_texture_height ? info.max_texture_height : 2048;
        // SDL's software renderer reports vertical sync whenever it was asked for, but its
        // present only copies the window surface out and never waits for the display.
        context->present_paced = (info.flags & SDL_RENDERER_PRESENTVSYNC) == 0 ||
                                 (info.flags & SDL_RENDERER_SOFTWARE) != 0;
        context->software_blits = (info.flags & SDL_RENDERER_SOFTWARE) != 0;
        context->software_blit_bytes_left = RENDER_SOFTWARE_BLIT_BUDGET;
    } else {
        context->max_texture_width = context->max_texture_height = 2048;
    }
    return true;
}

// The font map is created first, then the default font. On either failure the caller's
// render_context_delete releases whatever was made.
bool load_fonts(render_context *context) {
    context->font_map = font_map_allocate();
    if (!context->font_map) return false;
    context->default_font = fontatlas_new(context->renderer, "font.ttf");
    return context->default_font != nullptr;
}

}  // namespace

extern "C" {

// The && chain stops at the first registration that fails and returns 0, leaving the later cvars
// unregistered. The range is set only after background_sleep itself is registered.
int register_renderer_cvars(void) {
    return cvar_register_bool("renderer.fullscreen", "True if we should use the whole display",
                              &cvar_renderer_fullscreen, 0) &&
           cvar_register_bool("renderer.start_headless",
                              "True if we shouldn't show a window at startup",
                              &cvar_renderer_start_headless, 0) &&
           cvar_register_bool("renderer.vsync", "True if we should sync-to-vblank when presenting",
                              &cvar_renderer_vsync, 1) &&
           cvar_register("renderer.background_sleep", CVAR_TYPE_UINT,
                         "Milliseconds to sleep per frame when in the background (zero to disable)",
                         &cvar_renderer_background_sleep, "50") &&
           // Longer sleeps would leave quit requests and the simulation's scenes waiting.
           cvar_set_range("renderer.background_sleep", 0, RENDER_MAX_BACKGROUND_SLEEP_MS) &&
           register_renderer_backend_cvar() && register_frame_stats_cvar();
}

render_context *render_context_new(void) {
    // Every field starts at zero, which render_context_delete relies on for each failure path
    // below.
    auto *context = static_cast<render_context *>(SDL_calloc(1, sizeof(render_context)));
    if (!context) {
        SDL_OutOfMemory();
        return nullptr;
    }
    context->scene_queue = threadstreamqueue_allocate();
    context->input_queue = threadstreamqueue_allocate();
    if (!context->scene_queue || !context->input_queue) {
        render_context_delete(context);
        return nullptr;
    }

    // Only the exact string "portrait" selects portrait (720 x 1280). Anything else, including a
    // missing cvar, gives landscape 1280 x 720.
    const bool portrait =
        std::strcmp(meta_string("game_metadata.orientation", "landscape"), "portrait") == 0;
    SDL_SetHint("SDL_IOS_ORIENTATIONS", portrait ? "Portrait" : "LandscapeRight");
    context->landscape = portrait ? 0 : 1;
    context->base_width = portrait ? 720 : 1280;
    context->base_height = portrait ? 1280 : 720;
    context->logical_width = context->output_width = context->base_width;
    context->logical_height = context->output_height = context->base_height;
    context->scale_percent = 100;
    context->render_scale = 1.0f;
    context->sizes_changed = 0;

    SDL_SetHint("SDL_MOUSE_RELATIVE_MODE_WARP", "1");
    const int32_t quality = meta_int("game_metadata.scale_quality", 0);
    // Any scale_quality other than 1 or 2 maps to "0". The hint is set before any texture is
    // created, so it applies to all of them.
    SDL_SetHint("SDL_RENDER_SCALE_QUALITY", quality == 1 ? "1" : quality == 2 ? "2" : "0");

    if (!create_window_and_renderer(context)) {
        render_context_delete(context);
        return nullptr;
    }
    context->fallback_texture = render_context_create_fallback_texture(context->renderer);
    if (!context->fallback_texture || !load_fonts(context)) {
        render_context_delete(context);
        return nullptr;
    }
    SDL_SetRenderDrawBlendMode(context->renderer, SDL_BLENDMODE_BLEND);
    // Keyboard focus is assumed at start. render_context_update_sizes runs last so the first
    // report reflects the real window and renderer output sizes.
    SDL_AtomicSet(&context->has_keyboard_focus, 1);
    context->mouse_in_window = 1;
    render_context_update_sizes(context);
    return context;
}

// Accepts a context at any stage of construction. SDL objects are destroyed only when present. The
// caches, fonts and textures are released before the renderer, and the renderer before its window.
void render_context_delete(render_context *context) {
    if (!context) return;
    font_map_delete(context->font_map);
    texture_map_delete(context->texture_map);
    cursor_map_delete(context->cursor_map);
    fontatlas_delete(context->default_font);
    if (context->fallback_texture) SDL_DestroyTexture(context->fallback_texture);
    if (context->screenshot_texture) SDL_DestroyTexture(context->screenshot_texture);
    if (context->renderer) SDL_DestroyRenderer(context->renderer);
    if (context->window) SDL_DestroyWindow(context->window);
    threadstream_free(context->last_scene);
    threadstreamqueue_free(context->scene_queue);
    threadstreamqueue_free(context->input_queue);
    threadstream_free(context->input_carry);
    SDL_free(context);
}

// Without the hd flag, the metrics come from the base size alone. With it, any non-positive window
// or output size falls back to those plain metrics. That includes the zeros left in input when the
// window or renderer is missing. The renderer's logical size is then set to the output size, and a
// report is always published.
void render_context_update_sizes(render_context *context) {
    if (!context) return;
    display_metrics metrics;
    if (!meta_bool("game_metadata.hd")) {
        metrics = display_metrics_plain(context->base_width, context->base_height);
    } else {
        display_metrics_input input{};
        if (context->window)
            SDL_GetWindowSize(context->window, &input.window_width, &input.window_height);
        if (context->renderer)
            SDL_GetRendererOutputSize(context->renderer, &input.output_width, &input.output_height);
        input.base_width = context->base_width;
        input.base_height = context->base_height;
        input.allscreen = meta_bool("game_metadata.allscreen");
        input.allscreen_max_scale = meta_int("game_metadata.allscreen_max_scale", 100);
        if (input.window_width <= 0 || input.window_height <= 0 || input.output_width <= 0 ||
            input.output_height <= 0)
            metrics = display_metrics_plain(context->base_width, context->base_height);
        else
            metrics = display_metrics_hd(input);
    }
    context->offset_x = metrics.offset_x;
    context->offset_y = metrics.offset_y;
    context->logical_width = metrics.logical_width;
    context->logical_height = metrics.logical_height;
    context->output_width = metrics.output_width;
    context->output_height = metrics.output_height;
    context->render_scale = metrics.render_scale;
    context->scale_percent = metrics.scale_percent;
    if (context->renderer)
        SDL_RenderSetLogicalSize(context->renderer, metrics.output_width, metrics.output_height);
    render_context_publish_display_report(context);
}

namespace {

// A tiny spin lock over a plain int in the calloc'd context. Its atomics live in our own
// code (not inside the platform library), so thread checkers see the synchronisation.
void lock_report(render_context *context) {
    // The acquire exchange takes the lock. While it is held, the inner relaxed load waits,
    // yielding through SDL_Delay(0), until the lock looks free, and only then retries the
    // exchange.
    while (__atomic_exchange_n(&context->report_lock, 1, __ATOMIC_ACQUIRE)) {
        while (__atomic_load_n(&context->report_lock, __ATOMIC_RELAXED)) SDL_Delay(0);
    }
}

void unlock_report(render_context *context) {
    // The release store makes the report written under the lock visible to the next thread that
    // acquires it.
    __atomic_store_n(&context->report_lock, 0, __ATOMIC_RELEASE);
}

}  // namespace

// The snapshot is built before locking, so the lock covers only the copy. A report not yet taken
// is overwritten, so the simulation thread only ever sees the latest one.
void render_context_publish_display_report(render_context *context) {
    if (!context) return;
    display_report report{context->grid_set,     context->grid_origin_x, context->offset_x,
                          context->offset_y,     context->logical_width, context->logical_height,
                          context->output_width, context->output_height, context->scale_percent,
                          context->render_scale};
    lock_report(context);
    context->report = report;
    context->sizes_changed = 1;
    unlock_report(context);
}

// A pending report whose grid_set is 0 is not handed out and stays pending. It becomes ready only
// when a later publish carries a set grid. On 0, out is left untouched.
int render_context_take_display_report(render_context *context, display_report *out) {
    if (!context) return 0;
    lock_report(context);
    const int ready = context->sizes_changed && context->report.grid_set;
    if (ready) {
        *out = context->report;
        context->sizes_changed = 0;
    }
    unlock_report(context);
    return ready;
}

render_context *engine_render_context(void) { return g_engine_render_context; }
void engine_set_render_context(render_context *context) { g_engine_render_context = context; }

int renderstream_init(void) { return 1; }

void renderstream_quit(void) {}

uint32_t renderstream_tick_offset(void) {
    // Initialised once, on the first call, by the language's thread-safe static initialisation.
    // Every later call returns that first tick count.
    static const uint32_t offset = SDL_GetTicks();
    return offset;
}

// Takes ownership of the stream: it is freed here, not queued, and the call always reports
// success.
int renderstream_queue_scene(threadstream *stream) {
    threadstream_free(stream);
    return 1;
}

}  // extern "C"
