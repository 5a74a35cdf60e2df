// Scenes on a window surface of the software renderer: plain sprites blended straight into
// its memory leave exactly the pixels SDL leaves when it draws them all, in the same order
// as the draws SDL still makes (tinted, turned, stretched sprites, solids, labels).
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "render/render_context.h"
#include "render/render_test_support.h"
#include "render/scene_builder.h"
#include "render/test_images.h"
#include "render/texture/texture_cache.h"

using namespace scene_test;

namespace {

velmora::test::Bytes random_sprite_png(std::mt19937 &random, unsigned w, unsigned h) {
    velmora::test::Bytes rgba(size_t(w) * h * 4);
    for (size_t k = 0; k < rgba.size(); k += 4) {
        for (int c = 0; c < 3; ++c) rgba[k + c] = static_cast<unsigned char>(random());
        const unsigned kind = random() % 4;
        rgba[k + 3] = kind == 0 ? 0 : kind == 1 ? 255 : static_cast<unsigned char>(random());
    }
    return velmora::test::encode_png_raw(rgba, w, h, LCT_RGBA, 8);
}

class SoftwareBlitScene : public RenderSuite {
  protected:
    void SetUp() override {
        ASSERT_TRUE(threadstream_init());
        std::mt19937 random(42);
        files_.copy_from(velmora::test::source_path("assets/font.ttf"), "font.ttf");
        files_.write("sprites/a.png", random_sprite_png(random, 20, 14));
        files_.write("sprites/b.png", random_sprite_png(random, 7, 9));
    }
    void TearDown() override { threadstream_quit(); }

    // A window as the engine makes it on the software renderer, with or without software
    // blits. The dummy video driver's window surface is XRGB8888, as an X11 window's is.
    render_context *window(bool software_blits) {
        render_context *ctx = make_window_software_context(1280, 720);
        EXPECT_NE(ctx, nullptr) << SDL_GetError();
        if (ctx) {
            ctx->software_blits = software_blits;
            ctx->software_blit_bytes_left = RENDER_SOFTWARE_BLIT_BUDGET;
        }
        return ctx;
    }
    static SDL_Surface *surface_of(render_context *ctx) {
        return SDL_GetWindowSurface(ctx->window);
    }

    // The window surface's bytes after the scene.
    std::vector<uint8_t> draw(Scene &scene, bool software_blits, bool *drawn_before_flush) {
        render_context *ctx = window(software_blits);
        if (!ctx) return {};
        SDL_Surface *surface = surface_of(ctx);
        EXPECT_EQ(surface->format->format, SDL_PIXELFORMAT_RGB888);
        SDL_memset(surface->pixels, 0, size_t(surface->pitch) * surface->h);
        render_execute_scene(ctx, scene.stream(), 0, 0);
        EXPECT_FALSE(scene.stream()->failed);
        if (drawn_before_flush) {
            // The last sprite of the scene is plain and opaque at its top-left pixel: drawn
            // straight into the surface, it is there before SDL's queue is flushed.
            *drawn_before_flush = static_cast<const uint32_t *>(surface->pixels)[0] != 0;
        }
        SDL_RenderFlush(ctx->renderer);
        const auto *bytes = static_cast<const uint8_t *>(surface->pixels);
        std::vector<uint8_t> out(bytes, bytes + size_t(surface->pitch) * surface->h);
        render_context_delete(ctx);
        return out;
    }

    velmora::test::MountedTempDir files_;
};

TEST_F(SoftwareBlitScene, SameBytesAsSdlDrawingEverySprite) {
    std::mt19937 random(7);
    const auto coordinate = [&random](int span) {
        return static_cast<float>(int(random() % (span + 80)) - 40) +
               static_cast<float>(random() % 8) / 8.0f;  // fractions, negatives among them
    };
    Scene scene;
    scene.grid().passes(1).pass(30, 60, 90, 255);
    for (int k = 0; k < 600; ++k) {
        const bool a = random() % 2;
        const char *path = a ? "sprites/a.png" : "sprites/b.png";
        const float w = a ? 20 : 7, h = a ? 14 : 9;
        const float x = coordinate(1280), y = coordinate(720);
        sprite_options o;
        switch (random() % 10) {
            case 0:  // tinted, through SDL
                o.r = 120;
                o.a = 200;
                break;
            case 1:  // turned
                o.angle = 30;
                break;
            case 2:  // stretched
                scene.sprite(path, x, y, w * 2, h + 0.5f, o);
                continue;
            case 3:  // a part of the image; some reach past it and so are stretched
                o.source_x = float(random() % 6) - 1;
                o.source_y = float(random() % 6) - 1;
                o.source_w = 4;
                o.source_h = 5;
                scene.sprite(path, x, y, 4, 5, o);
                continue;
            case 4:
                scene.solid(x, y, 9, 9, 200, 10, 10, 128);
                continue;
            case 5:
                o.flip_h = 1;
                break;
            default:
                break;
        }
        scene.sprite(path, x, y, w, h, o);
    }
    // SDL's draws just before a plain sprite lie under it.
    scene.solid(300, 300, 30, 30, 10, 200, 10, 160);
    scene.sprite("sprites/a.png", 305.5f, 305.5f, 20, 14);
    scene.label(600, 400, "under a sprite");
    scene.sprite("sprites/a.png", 602, 386, 20, 14);
    scene.end_pass();

    const std::vector<uint8_t> by_sdl = draw(scene, false, nullptr);
    const std::vector<uint8_t> blitted = draw(scene, true, nullptr);
    ASSERT_EQ(by_sdl.size(), blitted.size());
    size_t first = 0;
    while (first < by_sdl.size() && by_sdl[first] == blitted[first]) ++first;
    EXPECT_EQ(first, by_sdl.size())
        << "first differing pixel: " << (first / 4) % 1280 << ", " << first / 4 / 1280;
}

TEST_F(SoftwareBlitScene, PlainSpritesAreDrawnStraightIntoTheSurface) {
    velmora::test::Bytes opaque(4 * 4 * 4, 255);
    files_.write("sprites/white.png", velmora::test::encode_png_raw(opaque, 4, 4, LCT_RGBA, 8));
    Scene scene;
    scene.grid().passes(1).pass(0, 0, 0, 255).sprite("sprites/white.png", 0, 716, 4, 4).end_pass();
    bool drawn = false;
    draw(scene, true, &drawn);
    EXPECT_TRUE(drawn);
}

// An unloaded image is read again on its next use: the pixels kept for blitting go with
// its texture.
TEST_F(SoftwareBlitScene, UnloadedImagesAreReadAgain) {
    const auto solid_png = [](unsigned char r, unsigned char g, unsigned char b) {
        velmora::test::Bytes rgba;
        for (int k = 0; k < 16; ++k) rgba.insert(rgba.end(), {r, g, b, 255});
        return velmora::test::encode_png_raw(rgba, 4, 4, LCT_RGBA, 8);
    };
    files_.write("sprites/c.png", solid_png(255, 0, 0));
    render_context *ctx = window(true);
    ASSERT_NE(ctx, nullptr);
    SDL_Surface *surface = surface_of(ctx);
    const auto draw_c = [&] {
        Scene scene;
        scene.grid().passes(1).pass(0, 0, 0, 255).sprite("sprites/c.png", 0, 716, 4, 4).end_pass();
        render_execute_scene(ctx, scene.stream(), 0, 0);
        SDL_RenderFlush(ctx->renderer);
        return static_cast<const uint32_t *>(surface->pixels)[0] & 0xffffffu;
    };
    EXPECT_EQ(draw_c(), 0xff0000u);
    files_.write("sprites/c.png", solid_png(0, 0, 255));
    EXPECT_EQ(draw_c(), 0xff0000u);  // still the loaded image
    Scene unload;
    unload.i(SCENE_CMD_UNLOAD_SPRITE).str("sprites/c.png");
    render_execute_scene(ctx, unload.stream(), 0, 0);
    EXPECT_EQ(draw_c(), 0x0000ffu);
    render_context_delete(ctx);
}

// Images are kept for blitting while they fit the budget; the others are drawn by SDL, and
// an unloaded image gives its bytes back.
TEST_F(SoftwareBlitScene, ImagesBeyondTheBudgetTakeSdlsWay) {
    constexpr uint64_t kA = 20 * 14 * 4, kB = 7 * 9 * 4;
    render_context *ctx = window(true);
    ASSERT_NE(ctx, nullptr);
    ctx->software_blit_bytes_left = kA + 100;
    const auto draw = [ctx](std::initializer_list<const char *> paths) {
        Scene scene;
        scene.grid().passes(1).pass(0, 0, 0, 255);
        for (const char *path : paths) scene.sprite(path, 10, 10, 20, 14);
        scene.end_pass();
        render_execute_scene(ctx, scene.stream(), 0, 0);
    };
    const auto kept = [ctx](const char *path) {
        return lookup_texture_no_fallback(ctx, path)->image != nullptr;
    };
    const auto unload = [ctx](const char *path) {
        Scene scene;
        scene.i(SCENE_CMD_UNLOAD_SPRITE).str(path);
        render_execute_scene(ctx, scene.stream(), 0, 0);
    };
    draw({"sprites/a.png", "sprites/b.png"});
    EXPECT_TRUE(kept("sprites/a.png"));
    EXPECT_FALSE(kept("sprites/b.png"));
    EXPECT_EQ(ctx->software_blit_bytes_left, 100u);
    unload("sprites/a.png");
    unload("sprites/b.png");
    EXPECT_EQ(ctx->software_blit_bytes_left, kA + 100);
    draw({"sprites/b.png", "sprites/a.png"});
    EXPECT_TRUE(kept("sprites/b.png"));
    EXPECT_FALSE(kept("sprites/a.png"));
    EXPECT_EQ(ctx->software_blit_bytes_left, kA + 100 - kB);
    render_context_delete(ctx);
}

}  // namespace
