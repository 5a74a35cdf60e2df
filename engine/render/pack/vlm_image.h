#pragma once
// Image helpers for native extensions.
//
// An extension (a shared object the game loads at run time) can decode images from the
// game's files and draw pixels it computes itself:
//
//   int w, h;
//   unsigned char *rgba = vlm_load_image("sprites/tiles.png", &w, &h);
//   ... read or change the pixels ...
//   vlm_upload_pixel_array("tiles_tinted", w, h, (const uint32_t *)rgba);
//   vlm_free_image(rgba);
//
// and then, in Ruby, draw a sprite with path "tiles_tinted". Every function here is
// exported with C linkage by the executable.
#include <cstdint>

extern "C" {

// Decodes an image file found through the game's search path (PNG, JPEG, BMP, TGA, GIF,
// PSD, HDR, PIC, PNM) into width * height pixels of 4 bytes each: R, G, B, A, rows top
// to bottom with no padding. 16-bit images are reduced to 8 bits. Returns null (outputs
// untouched) when the file is missing or cannot be decoded. out_width and out_height may
// be null. Any thread may call it. Release the pixels with vlm_free_image.
unsigned char *vlm_load_image(const char *path, int *out_width, int *out_height);

// Releases pixels returned by vlm_load_image. Null is ignored.
void vlm_free_image(unsigned char *pixels);

// Hands a named pixel array to the renderer: from the frame that is being built, sprites
// whose path is `name` draw these pixels (stretched like any sprite). `pixels` holds
// width * height words, rows top to bottom, each with bytes R, G, B, A in memory order
// (0xAABBGGRR read as a little-endian word); they are copied, so the caller keeps them.
// Call it on the simulation thread while a frame is built, i.e. from Ruby code the game's
// tick runs. Uploading again under the same name replaces the pixels (and the size).
// Returns 1 when queued; 0 when no frame is being built, the name is empty, the size is
// not within 1..16384 on each side, or memory runs out.
int vlm_upload_pixel_array(const char *name, int width, int height, const uint32_t *pixels);

}  // extern "C"
