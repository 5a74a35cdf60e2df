#pragma once
// Render targets: textures the game draws passes into, kept in the texture cache under the
// pass's name and sized for the display scale.
#include <SDL.h>

#include <cstdint>

#include "render/render_context.h"

extern "C" {

// The target texture for a pass named `name` of render_width x render_height logical
// pixels: the cached texture when it is a target of exactly that size at the current
// render scale, otherwise a new transparent ABGR8888 target (blend mode BLEND) replacing
// whatever the name held. Null when no texture can be had (a size the renderer cannot
// hold, out of memory). Render thread only.
SDL_Texture *render_target_ensure(render_context *context, const char *name, int32_t render_width,
                                  int32_t render_height);

// Makes the target the runtime draws once the game's code has loaded (a white square named
// "pixel", which sprites without a path draw) ahead of time, while the render thread has
// nothing to draw. Creating a target that large is mostly the system handing out fresh
// memory page by page; done when the game's first scenes arrive, it holds back the first
// picture. Render thread only; only the first call does anything.
void render_target_prepare_boot(render_context *context);

}  // extern "C"
