#include "render/texture/render_target.h"

#include "geometry/float_to_int.h"
#include "render/texture/texture_cache.h"

namespace {

// What the runtime draws when the game's code has loaded (framework/vesk/runtime/
// async_require.rb, process_load_status): outputs[:pixel], 1280 x 1280.
constexpr const char *kBootTargetName = "pixel";
constexpr int32_t kBootTargetSize = 1280;

// A target's size in pixels at whatever scale the display gives; never negative.
int scaled(float scale, int32_t size) {
    const int value = float_to_int(scale * static_cast<float>(size));
    return value > 0 ? value : 0;
}

}  // namespace

extern "C" {

SDL_Texture *render_target_ensure(render_context *context, const char *name, int32_t render_width,
                                  int32_t render_height) {
    const int want_w = scaled(context->render_scale, render_width);
    const int want_h = scaled(context->render_scale, render_height);
    texture_cache_entry *entry = lookup_texture_no_fallback(context, name);
    if (!entry) return nullptr;
    if (entry->texture) {
        int access = 0, tw = 0, th = 0;
        if (SDL_QueryTexture(entry->texture, nullptr, &access, &tw, &th) == 0 &&
            access == SDL_TEXTUREACCESS_TARGET && tw == want_w && th == want_h) {
            entry->is_target = 1;
            return entry->texture;
        }
        texture_cache_entry_release(context, entry);
    }
    // A size the renderer cannot hold is treated like a failed creation.
    if (want_w <= 0 || want_h <= 0 || want_w > context->max_texture_width ||
        want_h > context->max_texture_height)
        return nullptr;
    SDL_Texture *texture = SDL_CreateTexture(context->renderer, SDL_PIXELFORMAT_ABGR8888,
                                             SDL_TEXTUREACCESS_TARGET, want_w, want_h);
    if (!texture) return nullptr;
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
    entry->texture = texture;
    entry->is_target = 1;
    entry->warned = 0;
    return texture;
}

void render_target_prepare_boot(render_context *context) {
    if (context->boot_target_prepared) return;
    context->boot_target_prepared = 1;
    SDL_Texture *texture =
        render_target_ensure(context, kBootTargetName, kBootTargetSize, kBootTargetSize);
    if (!texture) return;
    // Cleared to transparent, as the runtime's pass would: the first write is what makes the
    // memory the target's (an accelerated renderer may only reserve it at creation).
    SDL_Texture *previous = SDL_GetRenderTarget(context->renderer);
    if (SDL_SetRenderTarget(context->renderer, texture) != 0) return;
    Uint8 r = 0, g = 0, b = 0, a = 0;
    SDL_GetRenderDrawColor(context->renderer, &r, &g, &b, &a);
    SDL_SetRenderDrawColor(context->renderer, 0, 0, 0, 0);
    SDL_RenderClear(context->renderer);
    SDL_SetRenderDrawColor(context->renderer, r, g, b, a);
    SDL_SetRenderTarget(context->renderer, previous);
}

}  // extern "C"
