/*
 * Tests the render side's texture cache and the code around it. lookup_texture loads an image once
 * per name and reuses its entry; a missing or broken file yields the shared fallback texture and
 * is tried again later. The unload command drops a texture but keeps its entry. measure_sprite
 * takes sizes from file headers or from cached render targets. Cursors are cached by path or by
 * system number, and extensions upload pixel arrays through the current scene. Scenes place
 * sprites with y measured up from the bottom of the 300-high surface, so a sprite at y 100 with
 * height 80 covers rows 120..199 top down.
 */
#include "render/texture/texture_cache.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "host/core/log.h"
#include "render/pack/vlm_image.h"
#include "render/render_harness.h"
#include "render/stream/current_scene.h"
#include "render/test_images.h"
#include "render/text/measure.h"
#include "render/texture/cursor_cache.h"
#include "render/texture/image.h"

using namespace velmora::test;

namespace {

// Members are built in declaration order, so the mounted directory exists before the harness is
// created and is destroyed after it.
class TextureCacheTest : public ::testing::Test {
  protected:
    MountedDirWithFont dir_;
    RenderHarness harness_{400, 300};
    render_context *ctx() { return harness_.context(); }
};

// Copies the texture onto pixel (0, 0) with blending off, so the texel's own colour and alpha land
// there instead of being blended with the cleared black. Blending is then switched back on for
// later draws, and the pixel is returned as 0xRRGGBBAA.
uint32_t texture_pixel(RenderHarness &h, SDL_Texture *texture) {
    h.surface().clear(0, 0, 0, 0);
    const SDL_Rect dst{0, 0, 1, 1};
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_NONE);
    SDL_RenderCopy(h.context()->renderer, texture, nullptr, &dst);
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
    return h.pixel(0, 0);
}

// A 1 x 1 opaque image, so texture_pixel reads its only texel.
Bytes solid_png(unsigned char r, unsigned char g, unsigned char b) {
    return encode_png_raw({r, g, b, 255}, 1, 1, LCT_RGBA, 8);
}

TEST_F(TextureCacheTest, LoadsOnceAndReloadsAfterUnload) {
    dir_.write("a.png", solid_png(255, 0, 0));
    // Seeded with -1 so the test proves the lookup writes 0 for a plain image.
    int is_target = -1;
    texture_cache_entry *entry = nullptr;
    SDL_Texture *first = lookup_texture(ctx(), "a.png", &is_target, &entry);
    ASSERT_NE(first, ctx()->fallback_texture);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(is_target, 0);
    EXPECT_STREQ(entry->name, "a.png");

    // A changed file is not read again while the texture is cached.
    dir_.write("a.png", solid_png(0, 0, 255));
    // After the file is rewritten blue, the cached texture still reads red, so a cached entry is
    // never checked against its file.
    texture_cache_entry *again = nullptr;
    EXPECT_EQ(lookup_texture(ctx(), "a.png", nullptr, &again), first);
    EXPECT_EQ(again, entry);
    EXPECT_EQ(texture_pixel(harness_, first), 0xFF0000FFu);

    // The unload command drops the texture; the entry stays and the next use reloads.
    threadstream *scene = threadstream_allocate();
    threadstream_pack_scene_header(scene);
    threadstream_pack_int(scene, SCENE_CMD_UNLOAD_SPRITE);
    threadstream_pack_string(scene, "a.png");
    render_execute_scene(ctx(), scene, 0, 0);
    threadstream_free(scene);
    EXPECT_EQ(entry->texture, nullptr);

    SDL_Texture *reloaded = lookup_texture(ctx(), "a.png", nullptr, &again);
    EXPECT_EQ(again, entry);
    ASSERT_NE(reloaded, ctx()->fallback_texture);
    EXPECT_EQ(texture_pixel(harness_, reloaded), 0x0000FFFFu);
}

TEST_F(TextureCacheTest, MissingFileGivesFallbackAndIsRetried) {
    // Preset to a non-null value so the test proves a miss writes null rather than leaving the
    // output alone.
    texture_cache_entry *entry = reinterpret_cast<texture_cache_entry *>(1);
    EXPECT_EQ(lookup_texture(ctx(), "later.png", nullptr, &entry), ctx()->fallback_texture);
    EXPECT_EQ(entry, nullptr);
    EXPECT_EQ(lookup_texture(ctx(), "later.png", nullptr, nullptr), ctx()->fallback_texture);
    // The file appears only after two misses, and the next lookup loads it, so a miss is not
    // remembered as permanent.
    dir_.write("later.png", solid_png(0, 255, 0));
    SDL_Texture *loaded = lookup_texture(ctx(), "later.png", nullptr, &entry);
    ASSERT_NE(loaded, ctx()->fallback_texture);
    EXPECT_EQ(texture_pixel(harness_, loaded), 0x00FF00FFu);
    // A null name also gives the fallback.
    EXPECT_EQ(lookup_texture(ctx(), nullptr, nullptr, nullptr), ctx()->fallback_texture);
}

TEST_F(TextureCacheTest, MalformedFilesDrawTheFallbackAndLogOnce) {
    ASSERT_TRUE(log_init());
    // Existing log entries are cleared first, so only warnings from this test are counted.
    log_free_entries(log_get_entries());
    const Bytes good = encode_png_raw(quad_rgba(), 2, 2, LCT_RGBA, 8);
    dir_.write("truncated.png", Bytes(good.begin(), good.begin() + 30));
    dir_.write("noise.png", random_bytes(500, 3));
    dir_.write("huge.png", png_with_forged_size(30000, 30000));
    const char *names[] = {"truncated.png", "noise.png", "huge.png"};
    // Each malformed file is drawn in three frames, yet it must be reported only once.
    for (int round = 0; round < 3; ++round) {
        OnePassScene scene(300, 0, 0, 0);
        for (const char *name : names) scene.sprite({name, 0, 0, 256, 256});
        scene.run(ctx());
        // The fallback's red border is drawn at the sprite's top-left corner.
        EXPECT_EQ(harness_.pixel(0, 300 - 256), 0xFF0000FFu);
    }
    log_entry *entries = log_get_entries();
    for (const char *name : names) {
        int mentions = 0;
        for (log_entry *e = entries; e; e = e->next) {
            if (std::strstr(e->message, name)) {
                ++mentions;
                EXPECT_EQ(e->level, LOG_LEVEL_WARN) << e->message;
            }
        }
        // Exactly one warning per file, whatever the number of frames that drew it.
        EXPECT_EQ(mentions, 1) << name;
    }
    log_free_entries(entries);
    log_quit();
}

// Each image is drawn scaled up over a grey background; rows of the 2 x 2 images are
// listed top down, so texel (0, 0) is the sprite's top-left quarter.
TEST_F(TextureCacheTest, SpritesDrawEveryImageKind) {
    struct Case {
        const char *name;
        Bytes file;
        uint32_t top_left, top_right, bottom_left, bottom_right;  // 0xRRGGBBAA on grey
        int tolerance;
    };
    const uint32_t grey = 0x404040FFu;
    Bytes jpeg_rgb;
    for (int i = 0; i < 8 * 8; ++i) jpeg_rgb.insert(jpeg_rgb.end(), {230, 120, 20});
    // Texel 2 of the RGBA quad is clear, so the bottom-left quarter shows the grey background. In
    // the palette image, entry 1 is clear, so both middle texels show grey. The 16-bit image must
    // reduce to the same 8-bit colours as the quad, with 0x80 grey in its last texel.
    const Case cases[] = {
        {"rgba.png", encode_png_raw(quad_rgba(), 2, 2, LCT_RGBA, 8), 0xFF0000FFu, 0x00FF00FFu, grey,
         0x0000FFFFu, 0},
        {"palette.png",
         encode_png_palette({0, 1, 1, 2}, 2, 2,
                            {{10, 20, 30, 255}, {0, 0, 0, 0}, {200, 100, 50, 255}}),
         0x0A141EFFu, grey, grey, 0xC86432FFu, 0},
        {"deep.png",
         encode_png_raw({0xFF, 0x00, 0x00, 0x01, 0x00, 0x02, 0xFF, 0xFF, 0x00, 0xFF, 0xFF,
                         0x00, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                         0x00, 0x00, 0x80, 0x00, 0x80, 0x00, 0x80, 0x00, 0xFF, 0xFF},
                        2, 2, LCT_RGBA, 16),
         0xFF0000FFu, 0x00FF00FFu, grey, 0x808080FFu, 0},
        {"grey.png", encode_png_raw({0, 85, 170, 255}, 2, 2, LCT_GREY, 8), 0x000000FFu, 0x555555FFu,
         0xAAAAAAFFu, 0xFFFFFFFFu, 0},
        {"photo.jpg", encode_jpeg(jpeg_rgb, 8, 8), 0xE67814FFu, 0xE67814FFu, 0xE67814FFu,
         0xE67814FFu, 6},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        dir_.write(c.name, c.file);
        OnePassScene scene(300, 0x40, 0x40, 0x40);
        scene.sprite({c.name, 100, 100, 80, 80});  // covers x 100..179, y (top down) 120..199
        scene.run(ctx());
        // Compares the four bytes of each pixel separately against the case's tolerance, which is
        // 0 for the lossless formats.
        auto near = [&](uint32_t got, uint32_t want) {
            for (int shift = 0; shift < 32; shift += 8) {
                const int a = (got >> shift) & 0xFF, b = (want >> shift) & 0xFF;
                if (std::abs(a - b) > c.tolerance) return false;
            }
            return true;
        };
        // Each 80-pixel sprite is split into 40-pixel quarters, and x 120 and 160 and top-down y
        // 140 and 180 fall in the middle of each one.
        EXPECT_PRED2(near, harness_.pixel(120, 140), c.top_left);
        EXPECT_PRED2(near, harness_.pixel(160, 140), c.top_right);
        EXPECT_PRED2(near, harness_.pixel(120, 180), c.bottom_left);
        EXPECT_PRED2(near, harness_.pixel(160, 180), c.bottom_right);
        // Column 99 is one pixel left of the sprite, so scaling must not spill past its edge.
        EXPECT_EQ(harness_.pixel(99, 140), grey) << "nothing drawn beside the sprite";
    }
}

TEST_F(TextureCacheTest, MissingSpriteDrawsTheFallbackPattern) {
    OnePassScene scene(300, 0, 0, 0);
    scene.sprite({"nowhere.png", 0, 0, 256, 256});  // native size: rows 44..299 on screen
    scene.run(ctx());
    // Drawn at native size, the fallback's top row is 300 − 256 = 44.
    const int top = 300 - 256;
    EXPECT_EQ(harness_.pixel(0, top), 0xFF0000FFu);  // border
    EXPECT_EQ(harness_.pixel(255, top + 100), 0xFF0000FFu);
    EXPECT_EQ(harness_.pixel(1, top + 1), 0xFFFFFFFFu);   // r/16 + (c+15)/16 odd: white
    EXPECT_EQ(harness_.pixel(17, top + 1), 0x000000FFu);  // even: black
    EXPECT_EQ(harness_.pixel(17, top + 17), 0xFFFFFFFFu);
}

// Sizes come from the file header, or 256 x 256 when the file is missing or unreadable. 256 is the
// same size the fallback pattern is drawn at.
TEST_F(TextureCacheTest, SpriteSizesAreMeasuredWithoutTheRenderCache) {
    dir_.write("wide.png", encode_png_raw(Bytes(6 * 2 * 4, 255), 6, 2, LCT_RGBA, 8));
    dir_.write("noise.png", random_bytes(300, 11));
    int w = 0, h = 0;
    measure_sprite("wide.png", &w, &h);
    EXPECT_EQ(w, 6);
    EXPECT_EQ(h, 2);
    measure_sprite("missing.png", &w, &h);
    EXPECT_EQ(w, 256);
    EXPECT_EQ(h, 256);
    measure_sprite("noise.png", &w, &h);
    EXPECT_EQ(w, 256);

    // A cut file whose header survives: its header answers until the render thread has
    // tried it, then the fallback texture it draws instead.
    const Bytes good = encode_png_raw(random_bytes(3 * 7 * 4, 21), 3, 7, LCT_RGBA, 8);
    dir_.write("cut.png", Bytes(good.begin(), good.begin() + 40));
    measure_sprite("cut.png", &w, &h);
    EXPECT_EQ(w, 3);
    EXPECT_EQ(h, 7);
    // Only after the render side has tried the full decode and fallen back does measuring switch
    // to the fallback size.
    EXPECT_EQ(lookup_texture(ctx(), "cut.png", nullptr, nullptr), ctx()->fallback_texture);
    measure_sprite("cut.png", &w, &h);
    EXPECT_EQ(w, 256);
    EXPECT_EQ(h, 256);

    // A render target is no file: its size comes from what the render thread holds.
    texture_cache_entry *entry = lookup_texture_no_fallback(ctx(), "canvas_target");
    ASSERT_NE(entry, nullptr);
    // Filling the entry by hand makes it look like a render target made by a pass, 64 x 32 in
    // size.
    entry->texture = SDL_CreateTexture(ctx()->renderer, SDL_PIXELFORMAT_ABGR8888,
                                       SDL_TEXTUREACCESS_TARGET, 64, 32);
    entry->is_target = 1;
    int is_target = 0;
    lookup_texture(ctx(), "canvas_target", &is_target, nullptr);
    EXPECT_EQ(is_target, 1);
    measure_sprite("canvas_target", &w, &h);
    EXPECT_EQ(w, 64);
    EXPECT_EQ(h, 32);
}

TEST_F(TextureCacheTest, CursorsAreCachedByPathAndSystemNumber) {
    // Cursors need the video subsystem, which the harness alone does not start.
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    dir_.write("cursor.png", encode_png_raw(quad_rgba(), 2, 2, LCT_RGBA, 8));

    // System cursors are cached under a name made from their SDL number.
    lookup_system_cursor(ctx(), SDL_SYSTEM_CURSOR_HAND);
    bool found = false;
    for (cursor_cache_entry *e : ctx()->cursor_map->buckets)
        for (; e; e = e->next) found = found || std::strcmp(e->name, "$VLMOVK$11") == 0;
    EXPECT_TRUE(found);
    // An image cursor whose file is missing gives SDL's default cursor.
    EXPECT_EQ(lookup_cursor(ctx(), "nope.png", 0, 0), SDL_GetDefaultCursor());

    // Probes whether the current video driver can make colour cursors at all, to choose which
    // result to expect.
    SDL_Surface *probe = SDL_CreateRGBSurfaceWithFormat(0, 1, 1, 32, SDL_PIXELFORMAT_ABGR8888);
    SDL_Cursor *probe_cursor = SDL_CreateColorCursor(probe, 0, 0);
    SDL_FreeSurface(probe);
    if (probe_cursor) {
        SDL_FreeCursor(probe_cursor);
        SDL_Cursor *cursor = lookup_cursor(ctx(), "cursor.png", 1, 1);
        ASSERT_NE(cursor, nullptr);
        EXPECT_NE(cursor, SDL_GetDefaultCursor());
        EXPECT_EQ(lookup_cursor(ctx(), "cursor.png", 0, 0), cursor) << "the first hot spot stays";
    } else {
        // The headless video driver has no cursors: the image cursor falls back.
        EXPECT_EQ(lookup_cursor(ctx(), "cursor.png", 1, 1), SDL_GetDefaultCursor());
    }
    // The map is deleted and the pointer cleared before SDL_QuitSubSystem, so the context keeps no
    // cursors from a video subsystem that has shut down.
    cursor_map_delete(ctx()->cursor_map);
    ctx()->cursor_map = nullptr;
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

// An extension decodes an image, changes its pixels and hands them back under a name a
// sprite then draws.
TEST_F(TextureCacheTest, ExtensionsLoadImagesAndUploadPixelArrays) {
    dir_.write("quad.png", encode_png_raw(quad_rgba(), 2, 2, LCT_RGBA, 8));
    int w = 0, h = 0;
    unsigned char *rgba = vlm_load_image("quad.png", &w, &h);
    ASSERT_NE(rgba, nullptr);
    ASSERT_EQ(w * h, 4);
    // Each texel takes four bytes, so texel 3 starts at byte 12 and texel 2 at byte 8.
    rgba[3 * 4 + 0] = 255;                         // the blue texel turns magenta
    rgba[2 * 4 + 1] = 255, rgba[2 * 4 + 3] = 255;  // the clear texel turns opaque green

    // With no current scene there is no frame to carry the upload, so it is refused with 0.
    EXPECT_EQ(vlm_upload_pixel_array("tinted", w, h, reinterpret_cast<uint32_t *>(rgba)), 0)
        << "no frame is being built";
    threadstream *frame = threadstream_allocate();
    threadstream_pack_scene_header(frame);
    engine_set_current_scene(frame);
    // With a frame set, an empty name or a zero width is refused, and only the valid call returns
    // 1.
    EXPECT_EQ(vlm_upload_pixel_array("", w, h, reinterpret_cast<uint32_t *>(rgba)), 0);
    EXPECT_EQ(vlm_upload_pixel_array("tinted", 0, h, reinterpret_cast<uint32_t *>(rgba)), 0);
    EXPECT_EQ(vlm_upload_pixel_array("tinted", w, h, reinterpret_cast<uint32_t *>(rgba)), 1);
    engine_set_current_scene(nullptr);
    vlm_free_image(rgba);
    // Running the frame is what creates the "tinted" texture that the next scene draws.
    render_execute_scene(ctx(), frame, 0, 0);
    EXPECT_FALSE(frame->failed);
    threadstream_free(frame);

    OnePassScene scene(300, 0x40, 0x40, 0x40);
    scene.sprite({"tinted", 100, 100, 80, 80});
    scene.run(ctx());
    // The top row keeps red and green. The bottom row shows the edits: the once-clear texel is now
    // opaque green, and the once-blue one is magenta.
    EXPECT_EQ(harness_.pixel(120, 140), 0xFF0000FFu);
    EXPECT_EQ(harness_.pixel(160, 140), 0x00FF00FFu);
    EXPECT_EQ(harness_.pixel(120, 180), 0x00FF00FFu);
    EXPECT_EQ(harness_.pixel(160, 180), 0xFF00FFFFu);
}

}  // namespace
