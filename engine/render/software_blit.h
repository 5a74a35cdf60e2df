#pragma once
// Plain sprites blended straight into the memory SDL's software renderer draws the window
// into. SDL spends a fifth of a plain sprite's cost queueing, clipping and choosing its blit
// before blending, and then blends a pixel at a time; this blends four or eight at a time.
// Its results are SDL's to the bit: the same clipping and the same integer arithmetic as
// SDL's own blit of an ABGR8888 image with per-pixel alpha onto these surfaces.
#include <SDL.h>

#include <cstdint>

namespace velmora {

// Whether software_blit_blended draws onto this surface exactly as SDL_BlitSurface would:
// 32-bit surfaces with red in the third byte (XRGB8888 and ARGB8888, which is what a
// window surface is on the desktops that matter).
bool software_blit_supports(const SDL_Surface *target);

// Blends the part `source` of an ABGR8888 image (image_w x image_h words, rows packed)
// over `target` with its top-left corner at (x, y), as SDL_BlitSurface does for an
// unscaled copy with the BLEND mode and no colour or alpha modulation: both rectangles are
// clipped (to the image, then to the whole target), fully transparent pixels leave the
// target alone, opaque ones replace it. `cut_out` must be what image_cut_out (texture/image.h)
// says of the image: such images are drawn without any blending arithmetic (false is
// always right, only slower). `target` must pass software_blit_supports and
// be locked if it needs locking.
void software_blit_blended(const uint32_t *image, int image_w, int image_h, bool cut_out,
                           SDL_Rect source, SDL_Surface *target, int x, int y);

}  // namespace velmora
