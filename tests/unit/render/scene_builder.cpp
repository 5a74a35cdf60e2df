/*
 * Builds render contexts over SDL software renderers for the render tests and reads single pixels
 * back from them. context_for gives every context the same 1280 x 720 canvas metrics over an
 * output of any size. make_software_context draws into a memory surface and
 * make_window_software_context into a hidden window. logical_pixel maps a point of the bottom-left
 * grid to a window row and column, and window_pixel reads that one pixel.
 */
#include "render/scene_builder.h"

namespace scene_test {

void PrintTo(const rgb &c, std::ostream *os) {
    *os << "rgb(" << c.r << ", " << c.g << ", " << c.b << ")";
}

namespace {

render_context *context_for(SDL_Renderer *renderer, int width, int height) {
    auto *context = static_cast<render_context *>(SDL_calloc(1, sizeof(render_context)));
    context->renderer = renderer;
    context->scene_queue = threadstreamqueue_allocate();
    context->input_queue = threadstreamqueue_allocate();
    context->base_width = context->logical_width = 1280;
    context->base_height = context->logical_height = 720;
    context->output_width = width;
    context->output_height = height;
    // The canvas is centred in the output, so a 1600-pixel-wide output gives offset_x = (1600 -
    // 1280) / 2 = 160, and an output narrower than the canvas gives a negative offset.
    context->offset_x = (width - 1280) / 2;
    context->offset_y = (height - 720) / 2;
    context->render_scale = 1.0f;
    context->scale_percent = 100;
    context->max_texture_width = context->max_texture_height = 2048;
    context->landscape = 1;
    SDL_AtomicSet(&context->has_keyboard_focus, 1);
    context->fallback_texture = render_context_create_fallback_texture(context->renderer);
    SDL_SetRenderDrawBlendMode(context->renderer, SDL_BLENDMODE_BLEND);
    return context;
}

}  // namespace

render_context *make_software_context(int width, int height, SDL_Surface **out_surface,
                                      Uint32 format) {
    SDL_Surface *surface = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, format);
    if (!surface) return nullptr;
    *out_surface = surface;
    return context_for(SDL_CreateSoftwareRenderer(surface), width, height);
}

render_context *make_window_software_context(int width, int height) {
    SDL_Window *window = SDL_CreateWindow("test", 0, 0, width, height, SDL_WINDOW_HIDDEN);
    if (!window) return nullptr;
    SDL_SetHint(SDL_HINT_RENDER_BATCHING, "1");
    SDL_Renderer *renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    if (!renderer) {
        SDL_DestroyWindow(window);
        return nullptr;
    }
    render_context *context = context_for(renderer, width, height);
    context->window = window;
    return context;
}

// The context goes first because its renderer draws into the surface.
void delete_software_context(render_context *context, SDL_Surface *surface) {
    render_context_delete(context);
    SDL_FreeSurface(surface);
}

rgb window_pixel(render_context *context, int x, int row) {
    uint8_t px[4] = {0, 0, 0, 0};
    const SDL_Rect rect{x, row, 1, 1};
    // Converting to ABGR8888 gives px a fixed channel layout whatever the renderer's own format
    // is, so the same three indices serve every surface format.
    SDL_RenderReadPixels(context->renderer, &rect, SDL_PIXELFORMAT_ABGR8888, px, 4);
    return rgb{px[0], px[1], px[2]};
}

rgb logical_pixel(render_context *context, int x, int y) {
    // Grid y grows upward while window rows grow downward: with a 720-high output (offset_y 0), y
    // = 0 reads row 719 and y = 719 reads row 0.
    return window_pixel(context, x + context->offset_x, 720 - 1 - y + context->offset_y);
}

}  // namespace scene_test
