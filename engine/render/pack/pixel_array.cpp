#include "render/pack/pixel_array.h"

#include <cstring>

#include "render/stream/scene_command.h"

extern "C" {

uint8_t *pixel_array_record_begin(threadstream *stream, const char *name, uint32_t name_length,
                                  int32_t width, int32_t height) {
    if (!stream || stream->failed || !name || width < 1 || height < 1 ||
        width > PIXEL_ARRAY_MAX_SIDE || height > PIXEL_ARRAY_MAX_SIDE) {
        return nullptr;
    }
    const uint32_t bytes = static_cast<uint32_t>(width) * static_cast<uint32_t>(height) * 4;
    const uint64_t name_item = 4 + ((uint64_t{name_length} + 1 + 3) & ~uint64_t{3});
    // id, name, width, height, then the pixel buffer: length, bytes, a zero byte and
    // padding (the byte count is a multiple of 4, so that is one zero word).
    const uint64_t record = 4 + name_item + 4 + 4 + 4 + uint64_t{bytes} + 4;
    if (record > UINT32_MAX) {
        stream->failed = 1;  // no stream holds it
        return nullptr;
    }
    if (!threadstream_claim_space(stream, static_cast<uint32_t>(record))) return nullptr;
    threadstream_pack_int(stream, SCENE_CMD_PIXEL_ARRAY);
    threadstream_pack_buffer(stream, name, name_length);
    threadstream_pack_int(stream, width);
    threadstream_pack_int(stream, height);
    uint8_t *at = stream->data + stream->write_pos;
    const int32_t length = static_cast<int32_t>(bytes);
    std::memcpy(at, &length, 4);
    std::memset(at + 4 + bytes, 0, 4);
    stream->write_pos += 4 + bytes + 4;
    return at + 4;
}

}  // extern "C"
