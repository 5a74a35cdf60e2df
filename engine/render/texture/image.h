#pragma once
// Image decoding and PNG encoding. Files are read through the virtual file system, so
// paths are relative to the game's search path.
#include <cstddef>
#include <cstdint>

extern "C" {

// Decodes an image file (PNG, JPEG and the other formats stb_image reads) into a new
// buffer of width * height RGBA pixels: bytes R, G, B, A per pixel, rows top to bottom,
// packed without gaps. 16-bit images are reduced to 8 bits per channel (the high byte).
// Returns null when the file is missing, cannot be decoded or is implausibly large.
// out_width and out_height may be null. Release the buffer with free_image.
unsigned char *load_image(const char *path, int *out_width, int *out_height);

// Why the calling thread's last load_image or load_image_only_dimensions failed.
const char *load_image_error(void);

// Reads only the image header; returns non-zero and the size on success.
int load_image_only_dimensions(const char *path, int *out_width, int *out_height);

// Releases a buffer returned by load_image. Null is ignored.
void free_image(void *pixels);

// Encodes RGBA pixels as an 8-bit RGBA PNG. When both target dimensions are non-zero and
// both differ from the image's, the image is first scaled to the target size.
// Returns the PNG bytes (release with SDL_free) and their count in out_size, or null.
void *encode_png(const void *pixels, int width, int height, int target_width, int target_height,
                 size_t *out_size);

}  // extern "C"

namespace velmora {

// Whether every pixel of `count` decoded pixels (as load_image gives them, read as
// little-endian words) is wholly clear or wholly opaque, as in pixel art.
bool image_cut_out(const uint32_t *pixels, size_t count);

}  // namespace velmora
