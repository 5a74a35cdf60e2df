#include "render/screenshot.h"

#include <lodepng.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "host/core/fileutil.h"

namespace {

std::string g_game_dir;  // render thread only

}  // namespace

void screenshot_set_game_dir(const char *game_dir) { g_game_dir = game_dir ? game_dir : ""; }

void screenshot_apply_chroma_key(uint8_t *pixels, size_t pixel_count, uint8_t key_r, uint8_t key_g,
                                 uint8_t key_b, uint8_t key_a, int32_t tolerance) {
    auto near = [tolerance](int value, int key) { return std::abs(value - key) <= tolerance; };
    for (size_t p = 0; p < pixel_count; ++p) {
        uint8_t *px = pixels + p * 4;
        if (near(px[0], key_r) && near(px[1], key_g) && near(px[2], key_b)) px[3] = key_a;
    }
}

bool screenshot_capture(render_context *context, const char *path, screenshot_region region,
                        uint8_t key_r, uint8_t key_g, uint8_t key_b, uint8_t key_a,
                        int32_t tolerance) {
    if (!context || !context->renderer || !context->screenshot_texture || !path) return false;
    int tex_w = 0, tex_h = 0;
    SDL_QueryTexture(context->screenshot_texture, nullptr, nullptr, &tex_w, &tex_h);
    // The capture texture holds the canvas and the display scale never exceeds 4, so a
    // larger region can only come from a corrupt record: refuse the allocation.
    if (region.w <= 0 || region.h <= 0 || region.w > 4 * tex_w || region.h > 4 * tex_h)
        return false;
    const size_t pixel_count = static_cast<size_t>(region.w) * static_cast<size_t>(region.h);
    auto *pixels = static_cast<uint8_t *>(SDL_calloc(pixel_count, 4));
    if (!pixels) return false;
    // Only the part of the region that lies on the capture texture is read; the rest of
    // the image stays transparent black. Clipping here (in 64 bits) keeps SDL's own
    // clipping arithmetic away from regions far off the texture.
    const int64_t x0 = std::max<int64_t>(region.x, 0);
    const int64_t y0 = std::max<int64_t>(region.y, 0);
    const int64_t x1 = std::min<int64_t>(int64_t{region.x} + region.w, tex_w);
    const int64_t y1 = std::min<int64_t>(int64_t{region.y} + region.h, tex_h);
    if (x1 > x0 && y1 > y0) {
        const SDL_Rect rect{static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(x1 - x0),
                            static_cast<int>(y1 - y0)};
        uint8_t *at = pixels + ((y0 - region.y) * region.w + (x0 - region.x)) * 4;
        SDL_SetRenderTarget(context->renderer, context->screenshot_texture);
        const int read = SDL_RenderReadPixels(context->renderer, &rect, SDL_PIXELFORMAT_ABGR8888,
                                              at, region.w * 4);
        SDL_SetRenderTarget(context->renderer, nullptr);
        if (read != 0) {
            SDL_free(pixels);
            return false;
        }
    }
    screenshot_apply_chroma_key(pixels, pixel_count, key_r, key_g, key_b, key_a, tolerance);
    unsigned char *png = nullptr;
    size_t png_size = 0;
    const unsigned error = lodepng_encode32(
        &png, &png_size, pixels, static_cast<unsigned>(region.w), static_cast<unsigned>(region.h));
    SDL_free(pixels);
    bool written = false;
    if (!error && png)
        written = storefile_write_override(g_game_dir.c_str(), path, png, png_size) != 0;
    std::free(png);
    return written;
}
