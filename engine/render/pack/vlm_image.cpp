#include "render/pack/vlm_image.h"

#include <cstring>

#include "render/stream/current_scene.h"
#include "render/stream/scene_command.h"
#include "render/stream/threadstream.h"
#include "render/texture/image.h"

namespace {

constexpr int kMaxSide = 16384;

}  // namespace

extern "C" {

unsigned char *vlm_load_image(const char *path, int *out_width, int *out_height) {
    return load_image(path, out_width, out_height);
}

void vlm_free_image(unsigned char *pixels) { free_image(pixels); }

int vlm_upload_pixel_array(const char *name, int width, int height, const uint32_t *pixels) {
    threadstream *scene = engine_current_scene();
    if (!scene || !name || !*name || !pixels || width < 1 || height < 1 || width > kMaxSide ||
        height > kMaxSide) {
        return 0;
    }
    const uint32_t bytes = static_cast<uint32_t>(width) * static_cast<uint32_t>(height) * 4;
    // Claim the whole record first so that a failed growth leaves no half record behind.
    const uint32_t name_item = 4 + ((static_cast<uint32_t>(std::strlen(name)) + 1 + 3) & ~3u);
    const uint32_t record = 4 + name_item + 4 + 4 + 4 + bytes + 4;
    if (!threadstream_claim_space(scene, record)) return 0;
    return threadstream_pack_int(scene, SCENE_CMD_PIXEL_ARRAY) &&
           threadstream_pack_string(scene, name) && threadstream_pack_int(scene, width) &&
           threadstream_pack_int(scene, height) && threadstream_pack_buffer(scene, pixels, bytes);
}

}  // extern "C"
