/*
 * Tests fontatlas, which loads a font into an atlas tied to an SDL renderer and caches rasterised
 * glyphs per pixel size and code point as rectangles in texture pages. The fixture copies the test
 * font into a mounted temporary folder, opens an atlas on a 256 x 256 surface renderer, and draws
 * glyph rectangles so their pixels can be read back. Other tests cover metrics, string measurement
 * with kerning, the label size mapping, load errors, and font_map, which caches one atlas per path
 * and serves a fallback for paths that fail.
 */
#include "render/text/font_atlas.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "render/render_test_support.h"

using velmora::test::MountedTempDir;
using velmora::test::SurfaceRenderer;

namespace {

// Lets unique_ptr free atlases through fontatlas_delete, so a failed assertion still releases
// them.
struct AtlasDeleter {
    void operator()(fontatlas *a) const { fontatlas_delete(a); }
};
using AtlasPtr = std::unique_ptr<fontatlas, AtlasDeleter>;

class FontAtlasTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_.copy_from(velmora::test::source_path("assets/font.ttf"), "font.ttf");
        // The path is relative to the mounted folder that dir_ has just filled; a fatal failure
        // here skips the test body.
        atlas_.reset(fontatlas_new(renderer_.get(), "font.ttf"));
        ASSERT_TRUE(atlas_) << SDL_GetError();
    }

    // Draws a glyph's atlas rectangle at (x, y) on the surface.
    void draw_glyph(const fontatlas_glyph *g, int x, int y) {
        const SDL_Rect src{g->x, g->y, g->width, g->height};
        const SDL_Rect dst{x, y, g->width, g->height};
        SDL_RenderCopy(renderer_.get(), g->texture, &src, &dst);
    }

    // Members are destroyed in reverse order, so the atlas made with renderer_ is deleted before
    // the renderer, and the folder goes last.
    MountedTempDir dir_;
    SurfaceRenderer renderer_{256, 256};
    AtlasPtr atlas_;
};

TEST_F(FontAtlasTest, LineHeightFollowsTheHheaMetrics) {
    const float asc = fontatlas_get_ascender(atlas_.get());
    const float desc = fontatlas_get_descender(atlas_.get());
    const float gap = fontatlas_get_linegap(atlas_.get());
    ASSERT_GT(asc, 0.0f);
    ASSERT_LT(desc, 0.0f);
    float w = -1, h = -1;
    fontatlas_calcstringrect(atlas_.get(), "", 22, &w, &h);
    // The empty string has no width but a full line: with asc - desc of 10 and a gap of 1, h is 22
    // * 11 / 10 = 24.2.
    EXPECT_FLOAT_EQ(h, 22.0f * (asc - desc + gap) / (asc - desc));
    EXPECT_EQ(w, 0.0f);
    // The scale maps the ascender-to-descender span onto the pixel size.
    EXPECT_FLOAT_EQ(fontatlas_get_scale(atlas_.get(), 22.0f), 22.0f / (asc - desc));
}

TEST_F(FontAtlasTest, GlyphsAreCachedPerSizeAndCodePoint) {
    const fontatlas_glyph *a22 = fontatlas_getglyph(atlas_.get(), 'A', 22);
    const fontatlas_glyph *a24 = fontatlas_getglyph(atlas_.get(), 'A', 24);
    ASSERT_TRUE(a22 && a24);
    EXPECT_NE(a22, a24);
    EXPECT_LT(a22->advance, a24->advance);
    // Pointer equality shows the second lookup is served from the cache.
    EXPECT_EQ(fontatlas_getglyph(atlas_.get(), 'A', 22), a22) << "must not rasterise again";
    EXPECT_EQ(a22->width, a22->x1 - a22->x0);
    EXPECT_EQ(a22->height, a22->y1 - a22->y0);
    // Offsets are measured from the baseline with y growing downward.
    EXPECT_LT(a22->y0, 0) << "a capital rises above the baseline";
    EXPECT_EQ(fontatlas_page_count(atlas_.get()), 1);

    // Re-requesting a cached glyph in a batch caches nothing new.
    const int32_t again[] = {'A', 'A'};
    // The batch holds the same code point twice, and it is already cached.
    fontatlas_cacheglyphs(atlas_.get(), 22, again, 2);
    EXPECT_EQ(fontatlas_getglyph(atlas_.get(), 'A', 22), a22);
}

TEST_F(FontAtlasTest, GlyphBitmapIsWhiteWithCoverageAsAlpha) {
    const fontatlas_glyph *bar = fontatlas_getglyph(atlas_.get(), '|', 40);
    ASSERT_TRUE(bar && bar->texture);
    renderer_.clear(0, 0, 0, 255);
    draw_glyph(bar, 10, 10);
    // Middle of the bar is fully covered: opaque white over black.
    EXPECT_EQ(renderer_.pixel(10 + bar->width / 2, 10 + bar->height / 2), 0xFFFFFFFFu);
    // The gutter around the glyph in the page is transparent: the pixel beside stays black.
    const SDL_Rect src{bar->x - 1, bar->y, 1, bar->height};
    // The source column is one pixel left of the glyph's rectangle, inside its gutter; 0x000000FF
    // is opaque black in the surface's format, with alpha in the low byte.
    const SDL_Rect dst{100, 10, 1, bar->height};
    SDL_RenderCopy(renderer_.get(), bar->texture, &src, &dst);
    EXPECT_EQ(renderer_.pixel(100, 10 + bar->height / 2), 0x000000FFu);
}

TEST_F(FontAtlasTest, MissingGlyphsAreNotCached) {
    // DejaVu Sans has no CJK ideographs; a private-use code point has no glyph either.
    EXPECT_EQ(fontatlas_getglyph(atlas_.get(), 0x4E2D, 22), nullptr);
    EXPECT_EQ(fontatlas_getglyph(atlas_.get(), 0xE000, 22), nullptr);
    // Code point 0 yields no glyph either.
    EXPECT_EQ(fontatlas_getglyph(atlas_.get(), 0, 22), nullptr);
    EXPECT_NE(fontatlas_getglyph(atlas_.get(), 0xE9, 22), nullptr);  // é
}

TEST_F(FontAtlasTest, GlyphLargerThanAPageHasNoTextureButAdvances) {
    const fontatlas_glyph *huge = fontatlas_getglyph(atlas_.get(), 'W', 3000);
    ASSERT_TRUE(huge);
    // The glyph plus a one-pixel gutter on each side is wider than a 1024-pixel page.
    EXPECT_GT(huge->width + 2, 1024);
    EXPECT_EQ(huge->texture, nullptr);
    EXPECT_GT(huge->advance, 1000.0f);
    EXPECT_EQ(fontatlas_page_count(atlas_.get()), 0)
        << "no page is made for a glyph that fits none";
}

// A glyph that can never fit a page is refused before it is rasterised: at a million pixels
// its bitmap alone would need half a terabyte, so a rasterised one could not be cached.
TEST_F(FontAtlasTest, GlyphsThatFitNoPageAreNotRasterised) {
    const fontatlas_glyph *huge = fontatlas_getglyph(atlas_.get(), 'W', 1000000);
    ASSERT_TRUE(huge);
    EXPECT_EQ(huge->texture, nullptr);
    EXPECT_GT(huge->width, 1024);
    EXPECT_GT(huge->advance, 100000.0f);
    // The refused glyph is still cached with its metrics: the same pointer comes back.
    EXPECT_EQ(fontatlas_getglyph(atlas_.get(), 'W', 1000000), huge);
    EXPECT_EQ(fontatlas_page_count(atlas_.get()), 0);
    // Past the largest size the cache takes, nothing is cached or measured in pixels.
    EXPECT_EQ(fontatlas_getglyph(atlas_.get(), 'W', FONTATLAS_MAX_PIXEL_SIZE + 1), nullptr);
}

TEST(FontAtlasLabelSize, TwiceTheSizeEnumPlus22Saturating) {
    struct Case {
        double size_enum;
        int pixels;
    };
    // Pixels are 22 + 2 * size_enum with the fraction dropped: 1.7 gives 25.4, so 25. Negative
    // results are kept (-20 gives -18), huge values saturate one past FONTATLAS_MAX_PIXEL_SIZE
    // either way, and NaN gives 0.
    const Case cases[] = {
        {0, 22},
        {1.7, 25},
        {-2, 18},
        {-11, 0},
        {-20, -18},
        {30000, 60022},
        {1e12, FONTATLAS_MAX_PIXEL_SIZE + 1},
        {-1e12, -FONTATLAS_MAX_PIXEL_SIZE - 1},
        {std::nan(""), 0},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(fontatlas_label_pixel_size(c.size_enum), c.pixels) << c.size_enum;
    }
}

TEST_F(FontAtlasTest, FullPageGrowsASecondPageWithoutMovingCachedGlyphs) {
    const fontatlas_glyph *first = fontatlas_getglyph(atlas_.get(), 'M', 200);
    ASSERT_TRUE(first && first->texture);
    // A by-value copy, so the bytes can be compared after the second page exists.
    const fontatlas_glyph before = *first;
    renderer_.clear(0, 0, 0, 255);
    draw_glyph(first, 0, 0);
    std::vector<uint32_t> drawn_before;
    for (int y = 0; y < first->height; ++y)
        for (int x = 0; x < first->width; ++x) drawn_before.push_back(renderer_.pixel(x, y));

    // Big glyphs fill a 1024 x 1024 page quickly.
    int32_t cp = 'A';
    // Glyphs at 400 pixels are added until a second page appears; the 'z' bound stops the loop if
    // it never does.
    while (fontatlas_page_count(atlas_.get()) < 2 && cp <= 'z') {
        ASSERT_TRUE(fontatlas_getglyph(atlas_.get(), cp++, 400));
    }
    ASSERT_EQ(fontatlas_page_count(atlas_.get()), 2);
    // This is a new glyph at size 200, expected on a texture other than the first glyph's page.
    const fontatlas_glyph *newest = fontatlas_getglyph(atlas_.get(), cp - 1, 200);
    EXPECT_NE(newest->texture, before.texture);

    const fontatlas_glyph *again = fontatlas_getglyph(atlas_.get(), 'M', 200);
    EXPECT_EQ(again, first);
    // A byte-wise compare: no field of the cached glyph, including its texture and page position,
    // changed.
    EXPECT_EQ(0, std::memcmp(&before, again, sizeof before));
    renderer_.clear(0, 0, 0, 255);
    draw_glyph(again, 0, 0);
    // Walks drawn_before in the same row-major order it was filled.
    size_t i = 0;
    for (int y = 0; y < first->height; ++y)
        for (int x = 0; x < first->width; ++x)
            ASSERT_EQ(renderer_.pixel(x, y), drawn_before[i++]) << x << "," << y;
}

TEST_F(FontAtlasTest, MeasurementSumsTruncatedAdvancesAndKerning) {
    const float scale = fontatlas_get_scale(atlas_.get(), 22.0f);
    // The kerning comes back in pixels at the given scale.
    const float kern = fontatlas_get_kerningadvance(atlas_.get(), 'A', 'V', scale);
    ASSERT_TRUE(fontatlas_has_kerning(atlas_.get()));
    EXPECT_LT(kern, 0.0f) << "the font kerns A and V together";

    float a = 0, v = 0, av = 0;
    fontatlas_calcstringrect(atlas_.get(), "A", 22, &a, nullptr);
    fontatlas_calcstringrect(atlas_.get(), "V", 22, &v, nullptr);
    fontatlas_calcstringrect(atlas_.get(), "AV", 22, &av, nullptr);
    // The pair's width is both advances plus the kerning between them.
    EXPECT_FLOAT_EQ(av, a + v + kern);
    EXPECT_EQ(a, std::trunc(a)) << "each advance is truncated";

    // Measuring does not depend on whether the glyph is cached.
    ASSERT_TRUE(fontatlas_getglyph(atlas_.get(), 'A', 22));
    float a_cached = 0;
    fontatlas_calcstringrect(atlas_.get(), "A", 22, &a_cached, nullptr);
    EXPECT_EQ(a_cached, a);

    // Malformed bytes and code points without glyphs add nothing.
    float noisy = 0;
    // \xC3 is a lead byte with no continuation byte after it, and \xE4\xB8\xAD encodes U+4E2D,
    // which has no glyph; both should add nothing, leaving the width of "AV".
    fontatlas_calcstringrect(atlas_.get(), "A\xC3V\xE4\xB8\xAD", 22, &noisy, nullptr);
    EXPECT_FLOAT_EQ(noisy, av);
    // A pair that starts with code point 0 has no kerning.
    EXPECT_EQ(fontatlas_get_kerningadvance(atlas_.get(), 0, 'V', scale), 0.0f);
}

TEST(FontAtlasLoadTest, ReportsMissingAndBogusFonts) {
    MountedTempDir dir;
    // Loading needs no renderer.
    EXPECT_EQ(fontatlas_new(nullptr, "nothere.ttf"), nullptr);
    // rfind with position 0 checks that the message starts with this prefix.
    EXPECT_EQ(std::string(SDL_GetError()).rfind("Couldn't load 'nothere.ttf': ", 0), 0u)
        << SDL_GetError();
    // 300 bytes of filler that pass for no font format.
    dir.write("bogus.ttf", std::vector<unsigned char>(300, 0x5A));
    EXPECT_EQ(fontatlas_new(nullptr, "bogus.ttf"), nullptr);
    EXPECT_STREQ(SDL_GetError(), "Font 'bogus.ttf' is bogus or corrupt");
    dir.write("empty.ttf", {});
    // Only the null result is checked for an empty file, not its message.
    EXPECT_EQ(fontatlas_new(nullptr, "empty.ttf"), nullptr);
    // A real font cut short: its table directory points past the end of the file.
    std::ifstream in(velmora::test::source_path("assets/font.ttf"), std::ios::binary);
    // Only the first 4096 bytes of the real font are kept.
    std::vector<unsigned char> cut(4096);
    in.read(reinterpret_cast<char *>(cut.data()), static_cast<std::streamsize>(cut.size()));
    dir.write("cut.ttf", cut);
    EXPECT_EQ(fontatlas_new(nullptr, "cut.ttf"), nullptr);
    EXPECT_STREQ(SDL_GetError(), "Font 'cut.ttf' is bogus or corrupt");
}

TEST(FontMapTest, RemembersFailuresAndServesTheFallback) {
    MountedTempDir dir;
    dir.copy_from(velmora::test::source_path("assets/font.ttf"), "font.ttf");
    AtlasPtr fallback(fontatlas_new(nullptr, "font.ttf"));
    ASSERT_TRUE(fallback);
    font_map *map = font_map_allocate();
    ASSERT_TRUE(map);

    // With no path, the fallback is returned.
    EXPECT_EQ(font_map_lookup(map, nullptr, nullptr, fallback.get()), fallback.get());
    EXPECT_EQ(font_map_lookup(map, nullptr, "late.ttf", fallback.get()), fallback.get());
    // The file appears afterwards, but the failure is remembered.
    dir.copy_from(velmora::test::source_path("assets/font.ttf"), "late.ttf");
    // The file now exists, but the earlier failure for this path still yields the fallback.
    EXPECT_EQ(font_map_lookup(map, nullptr, "late.ttf", fallback.get()), fallback.get());

    fontatlas *other = font_map_lookup(map, nullptr, "font.ttf", fallback.get());
    ASSERT_TRUE(other);
    EXPECT_NE(other, fallback.get()) << "a path gets its own atlas";
    // A second lookup of the same path returns the atlas already loaded.
    EXPECT_EQ(font_map_lookup(map, nullptr, "font.ttf", fallback.get()), other);
    // The map is deleted while fallback is still held by its AtlasPtr.
    font_map_delete(map);
}

}  // namespace
