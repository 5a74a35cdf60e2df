#pragma once
// The pixel-array record: command id, name, width, height, then width * height 32-bit
// pixels (0xAABBGGRR, rows from the top) as one buffer item. FFI::Draw#upload_pixel_array
// and the extension helper vlm_upload_pixel_array both write it through here.
#include <cstdint>

#include "render/stream/threadstream.h"

extern "C" {

enum { PIXEL_ARRAY_MAX_SIDE = 16384 };

// Claims the whole record first, so that a failed growth leaves no half record behind,
// then writes all of it but the pixels and returns where they go (width * height * 4
// bytes, to be filled before anything else is packed). Null when the stream failed or
// the size is not within 1..PIXEL_ARRAY_MAX_SIDE on each side.
uint8_t *pixel_array_record_begin(threadstream *stream, const char *name, uint32_t name_length,
                                  int32_t width, int32_t height);

}  // extern "C"
