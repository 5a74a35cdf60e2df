#pragma once
// Small image files made in memory for the image and texture tests: PNGs in the colour
// types a game ships (RGBA, palette, 16-bit, grey), a JPEG, and malformed files.
#include <lodepng.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#include <stb_image_write.h>
#pragma GCC diagnostic pop

namespace velmora::test {

using Bytes = std::vector<unsigned char>;

inline Bytes take_lodepng_output(unsigned char *data, size_t size) {
    Bytes out(data, data + size);
    std::free(data);
    return out;
}

// raw: samples in the given colour type and bit depth (16-bit samples big-endian).
inline Bytes encode_png_raw(const Bytes &raw, unsigned w, unsigned h, LodePNGColorType type,
                            unsigned bitdepth) {
    unsigned char *png = nullptr;
    size_t size = 0;
    if (lodepng_encode_memory(&png, &size, raw.data(), w, h, type, bitdepth) != 0) return {};
    return take_lodepng_output(png, size);
}

inline Bytes encode_png_palette(const Bytes &indices, unsigned w, unsigned h,
                                const std::vector<std::array<unsigned char, 4>> &palette) {
    LodePNGState state;
    lodepng_state_init(&state);
    state.info_raw.colortype = LCT_PALETTE;
    state.info_raw.bitdepth = 8;
    state.info_png.color.colortype = LCT_PALETTE;
    state.info_png.color.bitdepth = 8;
    state.encoder.auto_convert = 0;
    for (const auto &c : palette) {
        lodepng_palette_add(&state.info_raw, c[0], c[1], c[2], c[3]);
        lodepng_palette_add(&state.info_png.color, c[0], c[1], c[2], c[3]);
    }
    unsigned char *png = nullptr;
    size_t size = 0;
    const unsigned error = lodepng_encode(&png, &size, indices.data(), w, h, &state);
    lodepng_state_cleanup(&state);
    if (error) return {};
    return take_lodepng_output(png, size);
}

inline Bytes encode_jpeg(const Bytes &rgb, int w, int h) {
    Bytes out;
    stbi_write_jpg_to_func(
        [](void *context, void *data, int size) {
            auto *o = static_cast<Bytes *>(context);
            o->insert(o->end(), static_cast<unsigned char *>(data),
                      static_cast<unsigned char *>(data) + size);
        },
        &out, w, h, 3, rgb.data(), 95);
    return out;
}

inline uint32_t crc32_of(const unsigned char *p, size_t n) {
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i) {
        crc ^= p[i];
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

inline void put_be32(Bytes &out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<unsigned char>(v >> shift));
}

// A PNG whose header claims width x height 8-bit grey pixels, followed by a tiny image
// data chunk: a decoder that trusts the header allocates width * height bytes.
inline Bytes png_with_forged_size(uint32_t width, uint32_t height) {
    Bytes out{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    auto chunk = [&out](const char *type, const Bytes &data) {
        put_be32(out, static_cast<uint32_t>(data.size()));
        Bytes body(type, type + 4);
        body.insert(body.end(), data.begin(), data.end());
        out.insert(out.end(), body.begin(), body.end());
        put_be32(out, crc32_of(body.data(), body.size()));
    };
    Bytes ihdr;
    put_be32(ihdr, width);
    put_be32(ihdr, height);
    ihdr.insert(ihdr.end(), {8, 0, 0, 0, 0});  // 8-bit grey, no interlace
    chunk("IHDR", ihdr);
    chunk("IDAT", {0x78, 0x9C, 0x63, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01});
    chunk("IEND", {});
    return out;
}

inline Bytes random_bytes(size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    Bytes out(n);
    for (auto &b : out) b = static_cast<unsigned char>(rng());
    return out;
}

// 2 x 2 RGBA: opaque red, opaque green / fully transparent, opaque blue (rows top down).
inline Bytes quad_rgba() { return {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 0, 0, 0, 0, 255, 255}; }

}  // namespace velmora::test
