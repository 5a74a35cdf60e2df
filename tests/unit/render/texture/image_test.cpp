/*
 * Tests the image loader. load_image decodes PNGs of several colour types and bit depths, as well
 * as JPEG, into 8-bit RGBA. load_image_only_dimensions reads just the header, and encode_png
 * writes RGBA back out as PNG, scaled only in some cases. Files are written into a temporary
 * mounted directory and opened by name. Decoded buffers go back through free_image and encoded
 * ones through SDL_free. The failure cases check for a null result, untouched out parameters and a
 * non-empty error text.
 */
#include "render/texture/image.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "render/render_test_support.h"
#include "render/test_images.h"

using namespace velmora::test;

namespace {

// One decode expectation: the encoded file, the size it must report and the exact RGBA bytes, four
// per pixel with rows in order.
struct DecodeCase {
    const char *name;
    Bytes file;
    int width, height;
    Bytes rgba;  // expected decoded pixels
};

// In the palette case entry 1 is fully clear, so pixels 1 and 3 decode to four zeros. Grey expands
// to equal R, G and B with alpha 255, so 85 becomes 85, 85, 85, 255. In the 16-bit grey-alpha case
// the output is 0xAB three times plus 0x40, the high bytes of the grey and alpha samples.
std::vector<DecodeCase> decode_cases() {
    return {
        {"rgba", encode_png_raw(quad_rgba(), 2, 2, LCT_RGBA, 8), 2, 2, quad_rgba()},
        {"palette_with_transparency",
         encode_png_palette({0, 1, 2, 1}, 2, 2,
                            {{10, 20, 30, 255}, {0, 0, 0, 0}, {200, 100, 50, 128}}),
         2,
         2,
         {10, 20, 30, 255, 0, 0, 0, 0, 200, 100, 50, 128, 0, 0, 0, 0}},
        // High bytes 0x12.. carry the value; the low bytes (0xFF) must be dropped, not rounded.
        {"rgba_16bit",
         encode_png_raw({0x12, 0xFF, 0x34, 0xFF, 0x56, 0xFF, 0xFF, 0xFF, 0x00, 0xFF, 0x80, 0x01,
                         0xFE, 0xFF, 0x00, 0x00},
                        2, 1, LCT_RGBA, 16),
         2,
         1,
         {0x12, 0x34, 0x56, 0xFF, 0x00, 0x80, 0xFE, 0x00}},
        {"grey",
         encode_png_raw({0, 85, 170, 255}, 2, 2, LCT_GREY, 8),
         2,
         2,
         {0, 0, 0, 255, 85, 85, 85, 255, 170, 170, 170, 255, 255, 255, 255, 255}},
        {"grey_alpha_16bit",
         encode_png_raw({0xAB, 0xCD, 0x40, 0x01}, 1, 1, LCT_GREY_ALPHA, 16),
         1,
         1,
         {0xAB, 0xAB, 0xAB, 0x40}},
    };
}

TEST(ImageTest, DecodesPngColourTypesToRgba) {
    MountedTempDir dir;
    for (const DecodeCase &c : decode_cases()) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.file.empty());
        const std::string name = std::string(c.name) + ".png";
        dir.write(name, c.file);
        int w = 0, h = 0;
        unsigned char *pixels = load_image(name.c_str(), &w, &h);
        ASSERT_NE(pixels, nullptr) << load_image_error();
        EXPECT_EQ(w, c.width);
        EXPECT_EQ(h, c.height);
        // Only width × height × 4 bytes are compared, which is 16 for a 2 x 2 image.
        EXPECT_EQ(Bytes(pixels, pixels + c.rgba.size()), c.rgba);
        free_image(pixels);

        int hw = 0, hh = 0;
        // The header-only read must report the same size as the full decode for every colour type.
        EXPECT_TRUE(load_image_only_dimensions(name.c_str(), &hw, &hh));
        EXPECT_EQ(hw, c.width);
        EXPECT_EQ(hh, c.height);
    }
}

TEST(ImageTest, DecodesJpeg) {
    MountedTempDir dir;
    Bytes rgb;
    // The image is a flat colour, and JPEG is lossy, so each channel is allowed to be off by 6.
    // Alpha must be exactly 255.
    for (int i = 0; i < 16 * 8; ++i) rgb.insert(rgb.end(), {230, 120, 20});
    dir.write("flat.jpg", encode_jpeg(rgb, 16, 8));
    int w = 0, h = 0;
    unsigned char *pixels = load_image("flat.jpg", &w, &h);
    ASSERT_NE(pixels, nullptr) << load_image_error();
    EXPECT_EQ(w, 16);
    EXPECT_EQ(h, 8);
    for (int i = 0; i < w * h; ++i) {
        EXPECT_NEAR(pixels[i * 4 + 0], 230, 6);
        EXPECT_NEAR(pixels[i * 4 + 1], 120, 6);
        EXPECT_NEAR(pixels[i * 4 + 2], 20, 6);
        EXPECT_EQ(pixels[i * 4 + 3], 255);
    }
    free_image(pixels);
}

TEST(ImageTest, RejectsMissingAndMalformedFiles) {
    MountedTempDir dir;
    const Bytes good = encode_png_raw(quad_rgba(), 2, 2, LCT_RGBA, 8);
    dir.write("truncated.png", Bytes(good.begin(), good.begin() + good.size() / 2));
    dir.write("noise.png", random_bytes(600, 7));
    dir.write("empty.png", {});
    dir.write("huge.png", png_with_forged_size(30000, 30000));
    for (const char *name :
         {"missing.png", "truncated.png", "noise.png", "empty.png", "huge.png"}) {
        SCOPED_TRACE(name);
        // Seeding the outputs with -7 catches a loader that writes zeros on failure.
        int w = -7, h = -7;
        EXPECT_EQ(load_image(name, &w, &h), nullptr);
        EXPECT_EQ(w, -7) << "outputs are left alone on failure";
        EXPECT_NE(std::string(load_image_error()), "");
    }
    // The forged header is refused before anything is allocated for it, even by the
    // header-only read (which sprite measurement uses).
    EXPECT_FALSE(load_image_only_dimensions("huge.png", nullptr, nullptr));
    // Random bytes fail even the header-only read, with null out parameters.
    EXPECT_FALSE(load_image_only_dimensions("noise.png", nullptr, nullptr));
    // A null name gives null and does not touch the null outputs.
    EXPECT_EQ(load_image(nullptr, nullptr, nullptr), nullptr);
    // Out parameters are optional.
    dir.write("good.png", good);
    unsigned char *pixels = load_image("good.png", nullptr, nullptr);
    EXPECT_NE(pixels, nullptr);
    free_image(pixels);
}

// Decodes with lodepng to 32-bit RGBA and hands the buffer to take_lodepng_output, sized w × h ×
// 4. A decode error gives an empty Bytes.
Bytes decode_png(const void *png, size_t size, unsigned *w, unsigned *h) {
    unsigned char *out = nullptr;
    if (lodepng_decode32(&out, w, h, static_cast<const unsigned char *>(png), size) != 0) return {};
    return take_lodepng_output(out, size_t(*w) * *h * 4);
}

TEST(ImageTest, EncodePngScalesOnlyWhenBothTargetSidesDiffer) {
    // 4 x 2: left half opaque red, right half half-transparent blue.
    Bytes pixels;
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            pixels.insert(pixels.end(), x < 2
                                            ? std::initializer_list<unsigned char>{255, 0, 0, 255}
                                            : std::initializer_list<unsigned char>{0, 0, 255, 128});
    struct Case {
        int target_w, target_h;
        unsigned expect_w, expect_h;
    };
    // Scaling happens only when both target sides are non-zero and differ from the source. For
    // example, 8 x 2 keeps 4 x 2 because the height matches, and 0 x 4 keeps it because one side
    // is zero, while 8 x 4 and 2 x 1 are scaled.
    for (const Case c : {Case{4, 2, 4, 2}, Case{8, 2, 4, 2}, Case{4, 4, 4, 2}, Case{0, 4, 4, 2},
                         Case{8, 0, 4, 2}, Case{8, 4, 8, 4}, Case{2, 1, 2, 1}}) {
        SCOPED_TRACE(std::to_string(c.target_w) + "x" + std::to_string(c.target_h));
        size_t size = 0;
        void *png = encode_png(pixels.data(), 4, 2, c.target_w, c.target_h, &size);
        ASSERT_NE(png, nullptr);
        unsigned w = 0, h = 0;
        const Bytes decoded = decode_png(png, size, &w, &h);
        SDL_free(png);
        ASSERT_EQ(w, c.expect_w);
        ASSERT_EQ(h, c.expect_h);
        // In these cases a width of 4 means the image was left unscaled.
        if (w == 4) {
            EXPECT_EQ(decoded, pixels) << "unscaled images round-trip exactly";
        } else {
            // Alpha is copied, not blended away, and each side keeps its colour.
            EXPECT_EQ(Bytes(decoded.begin(), decoded.begin() + 4), (Bytes{255, 0, 0, 255}));
            const size_t last = decoded.size() - 4;
            EXPECT_EQ(Bytes(decoded.begin() + last, decoded.end()), (Bytes{0, 0, 255, 128}));
        }
    }
    // Null pixels or a zero source width give null, even with a null size pointer.
    EXPECT_EQ(encode_png(nullptr, 4, 2, 0, 0, nullptr), nullptr);
    EXPECT_EQ(encode_png(pixels.data(), 0, 2, 0, 0, nullptr), nullptr);
}

}  // namespace
