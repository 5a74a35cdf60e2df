/*
 * Exports image decoding and pixel-array upload with C linkage for extensions, passing through to
 * the image loader and the pixel-array record writer.
 */
#include "render/pack/vlm_image.h"

#include <cstring>

#include "render/pack/pixel_array.h"
#include "render/stream/current_scene.h"
#include "render/stream/threadstream.h"
#include "render/texture/image.h"

extern "C" {

unsigned char *vlm_load_image(const char *path, int *out_width, int *out_height) {
    return load_image(path, out_width, out_height);
}

void vlm_free_image(unsigned char *pixels) { free_image(pixels); }

int vlm_upload_pixel_array(const char *name, int width, int height, const uint32_t *pixels) {
    threadstream *scene = engine_current_scene();
    if (!scene || !name || !*name || !pixels) return 0;
    uint8_t *at = pixel_array_record_begin(scene, name, static_cast<uint32_t>(std::strlen(name)),
                                           width, height);
    if (!at) return 0;
    // Fills exactly the width * height * 4 bytes the record reserved; size_t products keep the
    // multiplication from overflowing int.
    std::memcpy(at, pixels, static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    return 1;
}

}  // extern "C"
