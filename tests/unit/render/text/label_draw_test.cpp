#include "render/text/label_draw.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "host/core/log.h"
#include "render/render_harness.h"
#include "render/text/font_atlas.h"
#include "render/text/measure.h"

using namespace velmora::test;

namespace {

constexpr int kWidth = 640, kHeight = 200;

struct Ink {
    int min_x = kWidth, min_y = kHeight, max_x = -1, max_y = -1;
    bool empty() const { return max_x < 0; }
};

class FontLabelTest : public ::testing::Test {
  protected:
    // Draws one label over a black window and returns the surface's pixels.
    std::vector<uint32_t> draw(const OnePassScene::Label &label, uint8_t bg_b = 0) {
        OnePassScene scene(kHeight, 0, 0, bg_b);
        scene.label(label);
        scene.run(harness_.context());
        std::vector<uint32_t> out;
        out.reserve(kWidth * kHeight);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) out.push_back(harness_.pixel(x, y));
        return out;
    }

    static Ink ink_of(const std::vector<uint32_t> &pixels, uint32_t background = 0x000000FFu) {
        Ink ink;
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                if (pixels[y * kWidth + x] == background) continue;
                ink.min_x = std::min(ink.min_x, x);
                ink.max_x = std::max(ink.max_x, x);
                ink.min_y = std::min(ink.min_y, y);
                ink.max_y = std::max(ink.max_y, y);
            }
        }
        return ink;
    }

    // What the framework's calcstringbox answers: measured at size enum 40, scaled to
    // the wanted size, plus a fifth of a pixel per character, rounded up.
    static int framework_width(const std::string &text, int size_enum) {
        float w = 0, h = 0;
        EXPECT_TRUE(measure_text(text.c_str(), 40 * 2 + 22, nullptr, &w, &h));
        const double target = 22 + size_enum * 2;
        return static_cast<int>(std::ceil(w * target / 102.0 + text.size() * 0.2));
    }

    MountedDirWithFont dir_;
    RenderHarness harness_{kWidth, kHeight};
};

TEST_F(FontLabelTest, AlignmentsPlaceTextAgainstX) {
    const std::string text = "Hello, world";
    for (int size = -2; size <= 10; ++size) {
        SCOPED_TRACE("size_enum " + std::to_string(size));
        const float x = 320;
        const Ink left = ink_of(draw({text, x, 150, float(size), 0}));
        const Ink centre = ink_of(draw({text, x, 150, float(size), 1}));
        const Ink right = ink_of(draw({text, x, 150, float(size), 2}));
        ASSERT_FALSE(left.empty() || centre.empty() || right.empty());
        // Ink starts just after x (the first glyph's side bearing) ...
        EXPECT_GE(left.min_x, 320);
        EXPECT_LE(left.min_x, 320 + 4);
        // ... ends just before x when right aligned, and is centred on x.
        EXPECT_LE(right.max_x, 320);
        EXPECT_GE(right.max_x, 320 - 4);
        EXPECT_NEAR((centre.min_x + centre.max_x) / 2.0, 320.0, 2.5);
        // Alignment moves the text sideways only.
        EXPECT_EQ(left.min_y, right.min_y);
        // Glyphs land on whole pixels from a fractional start, so the extent may differ by one.
        EXPECT_NEAR(left.max_x - left.min_x, right.max_x - right.min_x, 1);
    }
}

TEST_F(FontLabelTest, MeasuredWidthMatchesTheDrawnWidth) {
    // The framework's fifth of a pixel per character covers the truncated advances of
    // the size-40 measurement; for long strings at small sizes it overshoots by up to
    // that allowance, so the tolerance grows with the length beyond two pixels.
    for (const std::string text : {"Hello, world", "AVA Wave", "ii", "Mississippi 1234567890"}) {
        const double tolerance = std::max(2.0, std::ceil(text.size() * 0.2));  // 2 up to 10 chars
        for (int size = -2; size <= 10; size += 3) {
            SCOPED_TRACE(text + " at size_enum " + std::to_string(size));
            // Left aligned at 40 and right aligned at 40 + measured width coincide when
            // the measurement equals the drawn advance.
            const int measured = framework_width(text, size);
            const Ink left = ink_of(draw({text, 40, 150, float(size), 0}));
            const Ink right = ink_of(draw({text, float(40 + measured), 150, float(size), 2}));
            EXPECT_NEAR(right.min_x, left.min_x, tolerance);
            EXPECT_NEAR(right.max_x, left.max_x, tolerance);
        }
    }
}

TEST_F(FontLabelTest, VerticalAlignmentShiftsByTheLineHeight) {
    for (int size : {-2, 0, 5, 10}) {
        SCOPED_TRACE("size_enum " + std::to_string(size));
        const int y = 120;  // 80 pixels below the top of the window
        const Ink top = ink_of(draw({"H", 100, float(y), float(size), 0, 2}));
        const Ink middle = ink_of(draw({"H", 100, float(y), float(size), 0, 1}));
        const Ink bottom = ink_of(draw({"H", 100, float(y), float(size), 0, 0}));
        float line = 0;
        fontatlas_calcstringrect(harness_.context()->default_font, "", 22 + 2 * size, nullptr,
                                 &line);
        const int h = static_cast<int>(line);
        EXPECT_EQ(top.min_y - middle.min_y, h / 2);
        EXPECT_EQ(top.min_y - bottom.min_y, h);
        // Top alignment hangs the line from y: the capital starts a little below it.
        EXPECT_GE(top.min_y, kHeight - y);
        EXPECT_LE(top.min_y, kHeight - y + h / 3);
    }
}

// With the canvas scaled by two (HD), glyphs are rasterised at twice the size rather than
// stretched, and alignment still measures against the scaled x.
TEST_F(FontLabelTest, ScaledCanvasDrawsGlyphsAtOutputSize) {
    const Ink small = ink_of(draw({"H", 100, 150, 4}));
    render_context *ctx = harness_.context();
    ctx->render_scale = 2.0f;
    ctx->logical_width = kWidth / 2;
    ctx->logical_height = kHeight / 2;
    OnePassScene scene(kHeight / 2, 0, 0, 0);
    scene.label({"H", 160, 75, 4, 2});  // right aligned at output x 320
    scene.run(ctx);
    std::vector<uint32_t> pixels;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) pixels.push_back(harness_.pixel(x, y));
    const Ink big = ink_of(pixels);
    ASSERT_FALSE(big.empty());
    EXPECT_NEAR(big.max_y - big.min_y + 1, 2 * (small.max_y - small.min_y + 1), 1);
    EXPECT_NEAR(big.max_x - big.min_x + 1, 2 * (small.max_x - small.min_x + 1), 2);
    EXPECT_LE(big.max_x, 320);
    EXPECT_GE(big.max_x, 320 - 8);
    EXPECT_GE(big.min_y, kHeight - 2 * 75) << "the top hangs from the scaled y";
}

// Alignment measures at the nominal size and moves x by the width in output pixels, so on a
// canvas scaled by two the offset doubles too. Each case anchors the label at output x 320.
TEST_F(FontLabelTest, AlignmentAtRenderScale) {
    render_context *ctx = harness_.context();
    for (const float scale : {1.0f, 2.0f}) {
        ctx->render_scale = scale;
        ctx->logical_width = static_cast<int>(kWidth / scale);
        ctx->logical_height = static_cast<int>(kHeight / scale);
        for (const int alignment : {0, 1, 2}) {
            SCOPED_TRACE("scale " + std::to_string(scale) + ", alignment " +
                         std::to_string(alignment));
            OnePassScene scene(ctx->logical_height, 0, 0, 0);
            scene.label({"Hello, world", 320 / scale, 150 / scale, 4, alignment});
            scene.run(ctx);
            std::vector<uint32_t> pixels;
            for (int y = 0; y < kHeight; ++y)
                for (int x = 0; x < kWidth; ++x) pixels.push_back(harness_.pixel(x, y));
            const Ink ink = ink_of(pixels);
            ASSERT_FALSE(ink.empty());
            const int slack = static_cast<int>(4 * scale);  // side bearings, whole pixels
            switch (alignment) {
                case 0:
                    EXPECT_GE(ink.min_x, 320);
                    EXPECT_LE(ink.min_x, 320 + slack);
                    break;
                case 1:
                    EXPECT_NEAR((ink.min_x + ink.max_x) / 2.0, 320.0, 2.5 * scale);
                    break;
                default:
                    EXPECT_LE(ink.max_x, 320);
                    EXPECT_GE(ink.max_x, 320 - slack);
                    break;
            }
        }
    }
}

// Sizes and positions no real label has: nothing is drawn for them, nothing overflows, and
// the label after them draws as usual.
TEST_F(FontLabelTest, AbsurdSizesAndPositionsDrawNothing) {
    const OnePassScene::Label absurd[] = {
        {"Huge", 100, 150, 1e12f}, {"Huge", 100, 150, -1e12f},   {"Huge", 100, 150, 500000},
        {"Far", 1e10f, 150},       {"Far", -1e10f, 1e10f, 0, 2}, {"Far", 3e38f, 150, 0, 1},
    };
    for (const OnePassScene::Label &label : absurd) {
        EXPECT_TRUE(ink_of(draw(label)).empty())
            << label.text << " at " << label.x << ", size " << label.size_enum;
    }
    EXPECT_FALSE(ink_of(draw({"Fine", 100, 150})).empty());
}

TEST_F(FontLabelTest, Utf8TextDrawsWithoutGarbage) {
    const auto accented = draw({"Aé", 100, 150});
    EXPECT_EQ(draw({"A\xC3"
                    "é",
                    100, 150}),
              accented)
        << "a broken byte draws nothing";
    EXPECT_NE(draw({"Ae", 100, 150}), accented) << "the accent is drawn";
    // The default font has no CJK glyphs: they take no room and leave no marks.
    EXPECT_EQ(draw({"A中B", 100, 150}), draw({"AB", 100, 150}));
    EXPECT_TRUE(ink_of(draw({"中文", 100, 150})).empty());
    EXPECT_TRUE(ink_of(draw({"", 100, 150})).empty());
}

TEST_F(FontLabelTest, ColourAppliesOnlyWhereGlyphsCover) {
    OnePassScene::Label label{"Wo", 100, 150, 6};
    label.r = 255, label.g = 0, label.b = 0;
    const auto pixels = draw(label, 0x80);
    const uint32_t background = 0x000080FFu;
    const Ink ink = ink_of(pixels, background);
    ASSERT_FALSE(ink.empty());
    int full = 0;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const uint32_t p = pixels[y * kWidth + x];
            if (p == background) continue;
            EXPECT_EQ((p >> 16) & 0xFF, 0u) << "no green at " << x << "," << y;
            full += p == 0xFF0000FFu;
        }
    }
    EXPECT_GT(full, 20) << "fully covered pixels take the label colour";
}

TEST_F(FontLabelTest, UnknownFontsFallBackToTheDefault) {
    ASSERT_TRUE(log_init());
    log_free_entries(log_get_entries());
    const auto by_default = draw({"Font", 100, 150});
    OnePassScene::Label missing{"Font", 100, 150};
    missing.font = "fonts/missing.ttf";
    EXPECT_EQ(draw(missing), by_default);
    EXPECT_EQ(draw(missing), by_default);
    int mentions = 0;
    log_entry *entries = log_get_entries();
    for (log_entry *e = entries; e; e = e->next)
        mentions += std::strstr(e->message, "fonts/missing.ttf") != nullptr;
    log_free_entries(entries);
    log_quit();
    EXPECT_EQ(mentions, 1) << "a failed font is logged once and never retried";
    dir_.copy_from(source_path("assets/font.ttf"), "copy.ttf");
    OnePassScene::Label copy{"Font", 100, 150};
    copy.font = "copy.ttf";
    EXPECT_EQ(draw(copy), by_default);
}

}  // namespace
