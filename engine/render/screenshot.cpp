#include "render/screenshot.h"

#include <lodepng.h>

#include <cstdlib>
#include <string>

#include "host/fileutil.h"

namespace {

std::string g_game_dir;  // render thread only

}  // namespace

void screenshot_set_game_dir(const char *game_dir) { g_game_dir = game_dir ? game_dir : ""; }

void screenshot_apply_chroma_key(uint8_t *pixels, size_t pixel_count, uint8_t key_r,
                                 uint8_t key_g, uint8_t key_b, uint8_t key_a,
                                 int32_t tolerance) {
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
    // Regions past any real canvas come only from corrupt records; refuse the allocation.
    constexpr int kMaxSide = 16384;
    if (region.w <= 0 || region.h <= 0 || region.w > kMaxSide || region.h > kMaxSide)
        return false;
    const size_t pixel_count = static_cast<size_t>(region.w) * static_cast<size_t>(region.h);
    auto *pixels = static_cast<uint8_t *>(SDL_calloc(pixel_count, 4));
    if (!pixels) return false;
    const SDL_Rect rect{region.x, region.y, region.w, region.h};
    SDL_SetRenderTarget(context->renderer, context->screenshot_texture);
    const int read = SDL_RenderReadPixels(context->renderer, &rect, SDL_PIXELFORMAT_ABGR8888,
                                          pixels, region.w * 4);
    SDL_SetRenderTarget(context->renderer, nullptr);
    if (read != 0) {
        SDL_free(pixels);
        return false;
    }
    screenshot_apply_chroma_key(pixels, pixel_count, key_r, key_g, key_b, key_a, tolerance);
    unsigned char *png = nullptr;
    size_t png_size = 0;
    const unsigned error = lodepng_encode32(&png, &png_size, pixels,
                                            static_cast<unsigned>(region.w),
                                            static_cast<unsigned>(region.h));
    SDL_free(pixels);
    bool written = false;
    if (!error && png)
        written = storefile_write_override(g_game_dir.c_str(), path, png, png_size) != 0;
    std::free(png);
    return written;
}
