#include <gtest/gtest.h>
#include <lodepng.h>
#include <physfs.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "host/core/cvar.h"
#include "host/core/log.h"
#include "host/core/log_capture.h"
#include "host/package/metadata.h"
#include "render/render_turn.h"
#include "render/scene_builder.h"

using namespace scene_test;

namespace {

const rgb kBlack{0, 0, 0};
const rgb kRed{255, 0, 0};
const rgb kGreen{0, 255, 0};
const rgb kBlue{0, 0, 255};

class Executor : public SoftwareContextSuite {
  protected:
    void SetUp() override {
        SoftwareContextSuite::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_NE(ctx->renderer, nullptr);
        ASSERT_NE(ctx->fallback_texture, nullptr);
    }

    // Answers the draw commands run in the window.
    int run(Scene &scene, int catch_up = 0, int repeat = 0) {
        return render_execute_scene(ctx, scene.stream(), catch_up, repeat);
    }
};

TEST_F(Executor, DrawRecordsLandYUpFromTheBottomLeft) {
    Scene scene;
    scene.grid().passes(1).pass(0, 0, 0, 255);
    scene.solid(10, 20, 30, 40, 300, -5, 0);  // channels clamp to 0..255
    scene.border(200, 200, 50, 50, 0, 255, 0);
    scene.label(640, 360, "consumed, not drawn here");
    scene.line(400, 100, 500, 100, 0, 0, 255);
    scene.triangle(600, 0, 700, 0, 600, 100, 255, 255, 0);
    scene.solid(900, 600, -40, -30, 0, 0, 255);  // negative sizes extend left and down
    scene.end_pass();
    run(scene);
    EXPECT_FALSE(scene.stream()->failed);

    EXPECT_EQ(logical_pixel(ctx, 25, 40), kRed);
    EXPECT_EQ(logical_pixel(ctx, 25, 62), kBlack);  // above the solid's top edge (y 60)
    EXPECT_EQ(logical_pixel(ctx, 25, 18), kBlack);
    EXPECT_EQ(logical_pixel(ctx, 5, 40), kBlack);
    EXPECT_EQ(logical_pixel(ctx, 200, 225), kGreen);  // border edge
    EXPECT_EQ(logical_pixel(ctx, 225, 225), kBlack);  // border interior
    EXPECT_EQ(window_pixel(ctx, 450, 720 - 100), kBlue);
    EXPECT_EQ(window_pixel(ctx, 450, 720 - 110), kBlack);
    EXPECT_EQ(logical_pixel(ctx, 610, 10), (rgb{255, 255, 0}));
    EXPECT_EQ(logical_pixel(ctx, 690, 90), kBlack);
    EXPECT_EQ(logical_pixel(ctx, 880, 585), kBlue);
    EXPECT_EQ(logical_pixel(ctx, 905, 585), kBlack);
    EXPECT_EQ(ctx->needs_clear, 0);
    EXPECT_EQ(ctx->grid_set, 1);
    EXPECT_EQ(ctx->grid_origin_y, 720);
}

TEST_F(Executor, NothingVisibleBeforeTheGridIsSet) {
    Scene scene;
    scene.passes(1).pass(0, 0, 0, 255).solid(0, 0, 1280, 720, 255, 0, 0).end_pass();
    run(scene);
    EXPECT_EQ(logical_pixel(ctx, 640, 360), kBlack);
    EXPECT_EQ(logical_pixel(ctx, 0, 0), kBlack);
}

TEST_F(Executor, BlendModes) {
    struct Case {
        int32_t blend;
        int32_t alpha;
        rgb expected;  // a (0, 100, 0) solid over a (100, 0, 0) background
    };
    const Case cases[] = {
        {0, 128, {0, 100, 0}},    // none: replaces
        {1, 255, {0, 100, 0}},    // blend, opaque
        {2, 255, {100, 100, 0}},  // add
        {3, 255, {0, 0, 0}},      // modulate
        {99, 255, {0, 100, 0}},   // unknown: blend
    };
    for (const Case &c : cases) {
        Scene scene;
        scene.grid().passes(1).pass(100, 0, 0, 255);
        scene.solid(0, 0, 100, 100, 0, 100, 0, c.alpha, c.blend).end_pass();
        run(scene);
        EXPECT_EQ(logical_pixel(ctx, 50, 50), c.expected) << "blend " << c.blend;
    }
    // Opaque blended solids are drawn unblended (the same pixels, faster); a translucent one
    // still blends: half of each colour.
    Scene scene;
    scene.grid().passes(1).pass(100, 0, 0, 255);
    scene.solid(0, 0, 100, 100, 0, 100, 0, 128, 1).end_pass();
    run(scene);
    const rgb half = logical_pixel(ctx, 50, 50);
    EXPECT_NEAR(half.r, 50, 2);
    EXPECT_NEAR(half.g, 50, 2);
    EXPECT_EQ(half.b, 0);
}

TEST_F(Executor, SpritesDrawTheFallbackTextureForUnknownPaths) {
    Scene scene;
    scene.grid()
        .passes(1)
        .pass(0, 0, 255, 255)
        .sprite("no/such/file.png", 0, 0, 256, 256)
        .end_pass();
    run(scene);
    const int top = 720 - 256;                         // the texture's row 0
    EXPECT_EQ(window_pixel(ctx, 0, top + 100), kRed);  // red edge column
    EXPECT_EQ(window_pixel(ctx, 100, top), kRed);      // red edge row
    EXPECT_EQ(window_pixel(ctx, 8, top + 8), (rgb{255, 255, 255}));
    EXPECT_EQ(window_pixel(ctx, 20, top + 8), kBlack);
    EXPECT_EQ(window_pixel(ctx, 20, top + 20), (rgb{255, 255, 255}));
    EXPECT_EQ(logical_pixel(ctx, 300, 100), kBlue);
}

// A render target whose bottom half is green (drawn with the target's own y-up grid),
// drawn back as sprites with different source rectangles.
TEST_F(Executor, RenderTargetPassesFeedSprites) {
    Scene scene;
    scene.grid().passes(2);
    scene.pass(0, 0, 0, 0, "rt", 64, 64).solid(0, 0, 64, 32, 0, 255, 0).end_pass();
    scene.pass(0, 0, 0, 255);
    scene.sprite("rt", 100, 100, 64, 64);
    sprite_options bottom_half;
    bottom_half.source_h = 32;
    bottom_half.source_w = 64;
    scene.sprite("rt", 300, 100, 64, 64, bottom_half);
    sprite_options flipped;
    flipped.flip_v = 1;
    scene.sprite("rt", 500, 100, 64, 64, flipped);
    sprite_options tile_from_top;
    tile_from_top.tile_y = 32;
    tile_from_top.tile_w = 64;
    tile_from_top.tile_h = 32;
    scene.sprite("rt", 700, 100, 64, 64, tile_from_top);
    scene.end_pass();
    EXPECT_EQ(run(scene), 4) << "the four sprites count as window drawing, the target's solid not";
    ASSERT_FALSE(scene.stream()->failed);

    EXPECT_EQ(logical_pixel(ctx, 130, 110), kGreen);
    EXPECT_EQ(logical_pixel(ctx, 130, 150), kBlack);
    EXPECT_EQ(logical_pixel(ctx, 330, 110), kGreen);
    EXPECT_EQ(logical_pixel(ctx, 330, 150), kGreen);
    EXPECT_EQ(logical_pixel(ctx, 530, 110), kBlack);
    EXPECT_EQ(logical_pixel(ctx, 530, 150), kGreen);
    EXPECT_EQ(logical_pixel(ctx, 730, 110), kGreen);
    EXPECT_EQ(logical_pixel(ctx, 730, 150), kGreen);
    // After the passes the window is the target again, with the window's grid.
    EXPECT_EQ(ctx->grid_origin_y, 720);
}

// A scene far longer than the executor lets SDL's queue grow (it hands the queue to the
// renderer every few thousand draws) draws every command, in order, each sprite in its own
// tint, wherever a hand-over falls.
TEST_F(Executor, LongScenesDrawEveryCommandInOrder) {
    constexpr int kDraws = 20000;
    const auto spot = [](int k) { return std::pair<int, int>{k % 1000, 100 + (k / 1000) * 2}; };
    Scene scene;
    scene.grid().passes(2);
    scene.pass(0, 0, 0, 0, "white", 4, 4).solid(0, 0, 4, 4, 255, 255, 255).end_pass();
    scene.pass(0, 0, 0, 255);
    scene.solid(0, 400, 50, 50, 255, 0, 0);  // the first command, covered by the last
    for (int k = 1; k < kDraws - 1; ++k) {
        sprite_options tint;  // a tint of its own for every sprite, unlike its neighbours'
        tint.r = k % 2 ? 255 : 0;
        tint.g = k % 2 ? 0 : 255;
        tint.b = k % 3 == 0 ? 255 : 0;
        scene.sprite("white", spot(k).first, spot(k).second, 1, 1, tint);
    }
    scene.solid(0, 400, 50, 50, 0, 0, 255);
    scene.end_pass();
    EXPECT_EQ(run(scene), kDraws);
    ASSERT_FALSE(scene.stream()->failed);

    int wrong = 0;
    for (int k = 1; k < kDraws - 1; ++k) {
        const rgb want{k % 2 ? 255 : 0, k % 2 ? 0 : 255, k % 3 == 0 ? 255 : 0};
        const rgb got = logical_pixel(ctx, spot(k).first, spot(k).second);
        if (!(got == want) && ++wrong <= 5)
            ADD_FAILURE() << "sprite " << k << ": " << testing::PrintToString(got);
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(logical_pixel(ctx, 25, 425), kBlue);
}

// A 10 x 10 red sprite at (100, 100) turned about pivots near and far: each lands where
// turning its rectangle about the pivot puts it (y up, angles counter-clockwise).
TEST_F(Executor, RotatedSpritesTurnAboutTheirPivot) {
    struct Case {
        float angle, anchor_x, anchor_y;
        int red_x, red_y;  // the sprite's centre after the turn
    };
    const Case cases[] = {
        {90, 0.5f, 0.5f, 105, 105},   // about its own centre: stays put
        {180, 5.5f, 0.5f, 205, 105},  // pivot 50 px right of the centre: mirrored across it
        {90, 5.5f, 0.5f, 155, 55},    // the same pivot, a quarter turn: below the pivot
        {-90, 0.5f, 10.5f, 5, 205},   // pivot 100 px above, turned clockwise: to the left
        {450, 5.5f, 0.5f, 155, 55},   // whole turns count for nothing
    };
    for (const Case &c : cases) {
        Scene scene;
        scene.grid().passes(2);
        scene.pass(0, 0, 0, 0, "red", 10, 10).solid(0, 0, 10, 10, 255, 0, 0).end_pass();
        sprite_options turned;
        turned.angle = c.angle;
        turned.anchor_x = c.anchor_x;
        turned.anchor_y = c.anchor_y;
        scene.pass(0, 0, 0, 255).sprite("red", 100, 100, 10, 10, turned).end_pass();
        run(scene);
        EXPECT_EQ(logical_pixel(ctx, c.red_x, c.red_y), kRed)
            << "angle " << c.angle << " anchor " << c.anchor_x << ", " << c.anchor_y;
        if (c.red_x != 105 || c.red_y != 105) {
            EXPECT_EQ(logical_pixel(ctx, 105, 105), kBlack) << "angle " << c.angle;
        }
    }
}

// A pivot 1e10 px away, or a copy whose rotated box would dwarf the target, must not reach
// the renderer (a software renderer crashes or stalls on them), whether the pass draws to a
// render target, to the window or into the screenshot capture; the records after them draw.
TEST_F(Executor, FarPivotsAndHugeTurnedCopiesAreNotDrawn) {
    sprite_options far_pivot;
    far_pivot.angle = 45;
    far_pivot.anchor_x = 1e9f;
    sprite_options far_both;
    far_both.angle = 45;
    far_both.anchor_x = 1e9f;
    far_both.anchor_y = -1e9f;
    sprite_options turned;
    turned.angle = 45;
    auto bad_sprites = [&](Scene &scene) {
        scene.sprite("pixel", 10, 10, 10, 10, far_pivot).sprite("pixel", 10, 10, 10, 10, far_both);
        scene.sprite("pixel", 0, 0, 1e7f, 2, turned);         // a box of 5e13 pixels once turned
        scene.sprite("pixel", -1e9f, 0, 2e9f, 100);           // beyond any real target
        scene.sprite("pixel", 1e30f, 1e30f, 10, 10, turned);  // nowhere near the target
    };
    Scene scene;
    scene.grid().passes(3, 1);
    scene.pass(0, 0, 0, 0, "pixel", 8, 8).solid(0, 0, 8, 8, 255, 0, 0).end_pass();
    scene.pass(0, 0, 0, 0, "rt", 64, 64);
    bad_sprites(scene);
    scene.solid(0, 0, 64, 64, 0, 255, 0).end_pass();
    scene.pass(0, 0, 0, 255);
    bad_sprites(scene);
    scene.sprite("rt", 0, 0, 64, 64).solid(200, 200, 10, 10, 0, 0, 255).end_pass();
    run(scene);
    EXPECT_FALSE(scene.stream()->failed);
    EXPECT_EQ(logical_pixel(ctx, 30, 30), kGreen);
    EXPECT_EQ(logical_pixel(ctx, 205, 205), kBlue);
    EXPECT_EQ(logical_pixel(ctx, 400, 50), kBlack);  // the 2e9-wide sprite was not drawn
}

TEST_F(Executor, PixelArraysBecomeNamedTextures) {
    const uint32_t pixels[4] = {0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u, 0xFFFFFFFFu};
    Scene scene;
    scene.i(SCENE_CMD_PIXEL_ARRAY).str("pa").i(2).i(2);
    threadstream_pack_buffer(scene.stream(), pixels, sizeof pixels);
    scene.grid().passes(1).pass(0, 0, 0, 255).sprite("pa", 0, 0, 100, 100).end_pass();
    run(scene);
    EXPECT_EQ(logical_pixel(ctx, 25, 75), kRed);    // top-left
    EXPECT_EQ(logical_pixel(ctx, 75, 75), kGreen);  // top-right
    EXPECT_EQ(logical_pixel(ctx, 25, 25), kBlue);   // bottom-left
}

class ExecutorLetterboxed : public Executor {
  protected:
    int output_width() const override { return 1400; }
};

TEST_F(ExecutorLetterboxed, WindowPassesPaintTheBarsLast) {
    Scene scene;
    scene.grid().passes(1).pass(0, 0, 255, 255);
    scene.solid(-100, 0, 200, 100, 255, 0, 0).solid(1250, 0, 100, 100, 255, 0, 0).end_pass();
    run(scene);
    EXPECT_EQ(window_pixel(ctx, 30, 700), kBlue);    // left bar over the solid
    EXPECT_EQ(window_pixel(ctx, 80, 700), kRed);     // x = 20 on the canvas
    EXPECT_EQ(window_pixel(ctx, 1320, 700), kRed);   // x = 1260 on the canvas
    EXPECT_EQ(window_pixel(ctx, 1370, 700), kBlue);  // right bar
    EXPECT_EQ(logical_pixel(ctx, 0, 50), kRed);
}

// ---- render turns: catch-up, repeat, clearing ----

class ExecutorTurn : public Executor {
  protected:
    void queue(Scene &scene) { threadstreamqueue_putitem(ctx->scene_queue, scene.release()); }
    void SetUp() override {
        Executor::SetUp();
        game_dir = std::filesystem::temp_directory_path() /
                   ("velmora-render-" + std::to_string(::getpid()) + "-" +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(game_dir);
        draw_init(ctx, game_dir.c_str());
    }
    void TearDown() override {
        std::filesystem::remove_all(game_dir);
        Executor::TearDown();
    }
    std::filesystem::path game_dir;
};

TEST_F(ExecutorTurn, CatchUpDrawsPersistentTargetsAndSkipsWindowPasses) {
    SDL_ShowCursor(SDL_ENABLE);
    Scene older;
    older.i(SCENE_CMD_CURSOR_VISIBILITY).i(0);
    older.grid().passes(3);
    older.pass(0, 0, 0, 0, "kept", 64, 64).solid(0, 0, 64, 64, 255, 0, 0).end_pass();
    older.pass(0, 0, 0, 0, "transient", 64, 64, 1).solid(0, 0, 64, 64, 255, 0, 0).end_pass();
    older.pass(0, 0, 200, 255).solid(0, 0, 1280, 720, 0, 255, 0).end_pass();
    Scene newer;
    newer.grid().passes(1).pass(0, 0, 0, 255);
    newer.sprite("kept", 0, 0, 64, 64).sprite("transient", 100, 0, 64, 64).end_pass();
    threadstream *newest = newer.stream();
    queue(older);
    queue(newer);

    draw_iteration(ctx);
    EXPECT_EQ(logical_pixel(ctx, 30, 30), kRed);
    EXPECT_EQ(logical_pixel(ctx, 130, 30), kBlack);
    EXPECT_EQ(logical_pixel(ctx, 640, 360), kBlack);
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);  // side effects still apply
    EXPECT_EQ(ctx->last_scene, newest);
    EXPECT_EQ(ctx->last_scene->read_pos, 0u);
    EXPECT_EQ(threadstreamqueue_getcount(ctx->scene_queue), 0);
    SDL_ShowCursor(SDL_ENABLE);
}

TEST_F(ExecutorTurn, WindowWithoutPassIsClearedWithTheLastClearColour) {
    Scene first;
    first.grid().passes(1).pass(0, 0, 200, 255).end_pass();
    queue(first);
    draw_iteration(ctx);
    EXPECT_EQ(logical_pixel(ctx, 10, 10), (rgb{0, 0, 200}));

    Scene superseded;  // its window pass would store red as the clear colour
    superseded.grid().passes(1).pass(200, 0, 0, 255).end_pass();
    Scene targets_only;
    targets_only.grid()
        .passes(1)
        .pass(0, 0, 0, 0, "rt", 64, 64)
        .solid(0, 0, 8, 8, 0, 255, 0)
        .end_pass();
    queue(superseded);
    queue(targets_only);
    draw_iteration(ctx);
    EXPECT_EQ(ctx->needs_clear, 1);
    EXPECT_EQ(logical_pixel(ctx, 10, 10), (rgb{0, 0, 200}));
    EXPECT_EQ(logical_pixel(ctx, 640, 360), (rgb{0, 0, 200}));
}

TEST_F(ExecutorTurn, RepeatedSceneRedrawsButSkipsOneShotCommands) {
    Scene scene;
    scene.i(SCENE_CMD_CURSOR_VISIBILITY).i(0);
    scene.grid().passes(1, 1).pass(0, 0, 0, 255).solid(0, 0, 50, 50, 255, 0, 0).end_pass();
    scene.screenshot("shot.png", 0, 0, 50, 50, 0, 0, 0, 0, 255);
    queue(scene);
    SDL_ShowCursor(SDL_ENABLE);
    draw_iteration(ctx);
    const auto shot = game_dir / "shot.png";
    EXPECT_TRUE(std::filesystem::exists(shot));
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);

    std::filesystem::remove(shot);
    SDL_ShowCursor(SDL_ENABLE);
    SDL_SetRenderDrawColor(ctx->renderer, 0, 0, 255, 255);
    SDL_RenderClear(ctx->renderer);
    draw_iteration(ctx);  // nothing queued: the same scene again
    EXPECT_EQ(logical_pixel(ctx, 25, 25), kRed);
    EXPECT_EQ(logical_pixel(ctx, 100, 100), kBlack);
    EXPECT_FALSE(std::filesystem::exists(shot));
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);
}

TEST_F(ExecutorTurn, NoSceneAtAllClearsToBlack) {
    SDL_SetRenderDrawColor(ctx->renderer, 0, 0, 255, 255);
    SDL_RenderClear(ctx->renderer);
    draw_iteration(ctx);
    EXPECT_EQ(logical_pixel(ctx, 640, 360), kBlack);
    EXPECT_EQ(SDL_AtomicGet(&atomic_draw_occurred), 1);
}

TEST_F(ExecutorTurn, ScreenshotWritesAChromaKeyedPng) {
    Scene scene;
    scene.grid().passes(1, 1).pass(0, 0, 0, 255).solid(10, 10, 20, 20, 255, 0, 0).end_pass();
    scene.screenshot("shots/frame.png", 0, 0, 40, 40, 0, 0, 0, 0, 0);
    queue(scene);
    draw_iteration(ctx);

    unsigned char *image = nullptr;
    unsigned w = 0, h = 0;
    const std::string file = (game_dir / "shots" / "frame.png").string();
    ASSERT_EQ(lodepng_decode32_file(&image, &w, &h, file.c_str()), 0u);
    ASSERT_EQ(w, 40u);
    ASSERT_EQ(h, 40u);
    auto px = [&](unsigned x, unsigned y_up) { return image + ((h - 1 - y_up) * w + x) * 4; };
    EXPECT_EQ(px(20, 20)[0], 255);  // the red square, opaque
    EXPECT_EQ(px(20, 20)[3], 255);
    EXPECT_EQ(px(2, 2)[0], 0);  // black background keyed out
    EXPECT_EQ(px(2, 2)[3], 0);
    EXPECT_EQ(px(35, 35)[3], 0);
    std::free(image);
    // The window shows the same frame.
    EXPECT_EQ(logical_pixel(ctx, 20, 20), kRed);
}

TEST_F(ExecutorTurn, EventsArePumpedIntoAnInputStream) {
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    SDL_Event user{};
    user.type = SDL_USEREVENT;
    user.user.code = 4242;
    ASSERT_EQ(SDL_PushEvent(&user), 1);
    SDL_Event resize{};
    resize.type = SDL_WINDOWEVENT;
    resize.window.windowID = ctx->window_id;
    resize.window.event = SDL_WINDOWEVENT_SIZE_CHANGED;
    ASSERT_EQ(SDL_PushEvent(&resize), 1);
    SDL_Event background{};
    background.type = SDL_APP_WILLENTERBACKGROUND;
    ASSERT_EQ(SDL_PushEvent(&background), 1);
    SDL_AtomicSet(&atomic_resize_occurred, 0);
    ctx->sizes_changed = 0;

    draw_iteration(ctx);
    ASSERT_EQ(threadstreamqueue_getcount(ctx->input_queue), 1);
    threadstream *input = threadstreamqueue_getitem(ctx->input_queue);
    const int32_t count = threadstream_unpack_int(input);
    ASSERT_GE(count, 3);
    ASSERT_EQ(input->write_pos, 4u + 56u * static_cast<uint32_t>(count));
    bool found_user = false;
    for (int32_t n = 0; n < count; ++n) {
        SDL_Event event;
        std::memcpy(&event, input->data + 4 + 56 * n, sizeof event);
        if (event.type == SDL_USEREVENT && event.user.code == 4242) found_user = true;
    }
    EXPECT_TRUE(found_user);
    threadstream_free(input);
    EXPECT_EQ(SDL_AtomicGet(&atomic_resize_occurred), 1);
    EXPECT_EQ(ctx->sizes_changed, 1);  // metrics recomputed on the spot
    EXPECT_EQ(SDL_AtomicGet(&sleep_occurred_flag), 1);
    EXPECT_EQ(SDL_AtomicGet(&wake_occurred_flag), 0);
    SDL_AtomicSet(&sleep_occurred_flag, 0);

    draw_iteration(ctx);  // no events: nothing queued
    EXPECT_EQ(threadstreamqueue_getcount(ctx->input_queue), 0);
}

TEST_F(ExecutorTurn, FrameRateCoversTheLastEightSamples) {
    uint32_t now = 0;
    render_fps_count_frame(ctx, now += 10);
    EXPECT_EQ(SDL_AtomicGet(&ctx->render_fps), 100);  // one frame in 10 ms
    while (now < 1000) render_fps_count_frame(ctx, now += 10);
    EXPECT_EQ(SDL_AtomicGet(&ctx->render_fps), 100);
    // Slow down to 50 fps: once eight samples have closed, the fast ones no longer count.
    while (now < 3000) render_fps_count_frame(ctx, now += 20);
    EXPECT_EQ(SDL_AtomicGet(&ctx->render_fps), 50);
    EXPECT_LT(ctx->fps_ring_index, 8u);
}

// At a display scale of 1.5 a full-canvas screenshot is 1920 x 1080 pixels and holds the
// whole canvas.
TEST_F(ExecutorTurn, ScreenshotAtDisplayScaleCoversTheCanvas) {
    SDL_Surface *hd_surface = nullptr;
    render_context *hd = make_software_context(1920, 1080, &hd_surface);
    ASSERT_NE(hd, nullptr);
    hd->offset_x = hd->offset_y = 0;
    hd->render_scale = 1.5f;
    Scene scene;
    scene.grid().passes(1, 1).pass(0, 0, 0, 255).solid(1200, 650, 80, 70, 255, 0, 0).end_pass();
    scene.screenshot("hd.png", 0, 0, 1280, 720, 0, 0, 0, 0, 255);
    render_execute_scene(hd, scene.stream(), 0, 0);

    unsigned char *image = nullptr;
    unsigned w = 0, h = 0;
    ASSERT_EQ(lodepng_decode32_file(&image, &w, &h, (game_dir / "hd.png").c_str()), 0u);
    EXPECT_EQ(w, 1920u);
    EXPECT_EQ(h, 1080u);
    const unsigned char *top_right = image + (10 * w + 1910) * 4;
    EXPECT_EQ(top_right[0], 255);
    EXPECT_EQ(top_right[1], 0);
    const unsigned char *bottom_left = image + ((h - 10) * w + 10) * 4;
    EXPECT_EQ(bottom_left[0], 0);
    EXPECT_EQ(bottom_left[3], 255);
    std::free(image);
    delete_software_context(hd, hd_surface);
}

// ---- faults in the stream ----

TEST_F(Executor, UnknownTopLevelIdEndsTheScene) {
    for (int32_t id : {1, 5, 9, 17, 19, -1}) {
        Scene scene;
        scene.grid().i(id).passes(1).pass(0, 0, 0, 255).solid(0, 0, 100, 100, 255, 0, 0).end_pass();
        SDL_SetRenderDrawColor(ctx->renderer, 0, 0, 255, 255);
        SDL_RenderClear(ctx->renderer);
        run(scene);
        EXPECT_EQ(logical_pixel(ctx, 50, 50), kBlue) << "id " << id;
    }
}

TEST_F(Executor, CutStreamsStopAndKeepWhatWasDrawn) {
    Scene full;
    full.grid().passes(1).pass(0, 0, 0, 255).solid(0, 0, 100, 100, 255, 0, 0);
    const uint32_t first_done = full.stream()->write_pos;
    full.sprite("x", 200, 200, 50, 50).solid(500, 500, 50, 50, 0, 255, 0);
    const uint32_t second_done = full.stream()->write_pos;
    full.end_pass();
    const uint32_t total = full.stream()->write_pos;
    for (uint32_t cut = 0; cut < total; cut += 4) {
        Scene scene;
        threadstream *s = scene.stream();
        s->write_pos = 0;
        threadstream_claim_space(s, cut);
        std::memcpy(s->data, full.stream()->data, cut);
        s->write_pos = cut;
        SDL_SetRenderDrawColor(ctx->renderer, 0, 0, 255, 255);
        SDL_RenderClear(ctx->renderer);
        run(scene);
        EXPECT_TRUE(threadstream_eos(s)) << "cut at " << cut;
        if (cut >= first_done) EXPECT_EQ(logical_pixel(ctx, 50, 50), kRed) << "cut at " << cut;
        EXPECT_EQ(logical_pixel(ctx, 520, 520) == kGreen, cut >= second_done) << "cut at " << cut;
    }
}

TEST_F(Executor, LengthFieldPastTheEndFailsTheStream) {
    Scene scene;
    scene.grid().passes(1).pass(0, 0, 0, 255).solid(0, 0, 100, 100, 255, 0, 0);
    scene.i(SCENE_CMD_SPRITE).i(0x7ffffff0).f(1).f(2);
    run(scene);
    EXPECT_TRUE(scene.stream()->failed);
    EXPECT_EQ(logical_pixel(ctx, 50, 50), kRed);
}

// A background sleep of -1 (4294967295 ms as a uint) made the engine unstoppable once the
// window lost focus.
TEST(RendererCvars, BackgroundSleepIsAtMostAQuarterSecond) {
    LogCapture log;
    ASSERT_EQ(register_renderer_cvars(), 1);
    for (const char *text : {"-1", "4294967295", "100000"}) {
        EXPECT_EQ(cvar_set("renderer.background_sleep", text), 1);
        EXPECT_EQ(cvar_renderer_background_sleep, uint32_t{RENDER_MAX_BACKGROUND_SLEEP_MS}) << text;
    }
    EXPECT_EQ(cvar_set("renderer.background_sleep", "0"), 1);
    EXPECT_EQ(cvar_renderer_background_sleep, 0u);
}

// ---- the real context on the headless video driver ----

TEST_F(Executor, ContextCreatesWindowRendererAndFallbackTexture) {
    PHYSFS_mount(VELMORA_TEST_SOURCE_DIR "/assets", nullptr, 1);  // font.ttf
    render_context *real = render_context_new();
    ASSERT_NE(real, nullptr) << SDL_GetError();
    EXPECT_NE(real->window, nullptr);
    EXPECT_EQ(real->window_id, SDL_GetWindowID(real->window));
    EXPECT_EQ(real->base_width, 1280);
    EXPECT_EQ(real->base_height, 720);
    EXPECT_EQ(real->landscape, 1);
    EXPECT_EQ(real->logical_width, 1280);
    EXPECT_EQ(real->scale_percent, 100);
    EXPECT_EQ(real->sizes_changed, 1);
    EXPECT_EQ(SDL_AtomicGet(&real->has_keyboard_focus), 1);
    EXPECT_GT(real->max_texture_width, 0);
    int w = 0, h = 0, access = 0;
    Uint32 format = 0;
    ASSERT_EQ(SDL_QueryTexture(real->fallback_texture, &format, &access, &w, &h), 0);
    EXPECT_EQ(w, 256);
    EXPECT_EQ(h, 256);
    EXPECT_EQ(format, static_cast<Uint32>(SDL_PIXELFORMAT_ABGR8888));
    EXPECT_EQ(access, SDL_TEXTUREACCESS_STATIC);
    EXPECT_EQ(renderstream_tick_offset(), renderstream_tick_offset());

    // One turn with a queued scene on the real window.
    Scene scene;
    scene.grid().passes(1).pass(0, 0, 0, 255).solid(0, 0, 100, 100, 255, 0, 0).end_pass();
    threadstreamqueue_putitem(real->scene_queue, scene.release());
    draw_iteration(real);
    EXPECT_NE(real->last_scene, nullptr);
    render_context_delete(real);
}

// Portrait HD on the dummy display (1024 x 768): the window keeps the canvas aspect and fits
// the display (432 x 768), which is smaller than the canvas, so the scale drops to 0.5.
TEST_F(Executor, ContextFollowsTheGameMetadata) {
    ASSERT_EQ(log_init(), 1);
    ASSERT_EQ(register_metadata_cvars(), 1);
    velmora::metadata_force_set("game_metadata.orientation", "portrait");
    velmora::metadata_force_set("game_metadata.scale_quality", "7");
    velmora::metadata_force_set("game_metadata.hd", "true");
    PHYSFS_mount(VELMORA_TEST_SOURCE_DIR "/assets", nullptr, 1);
    render_context *real = render_context_new();
    ASSERT_NE(real, nullptr) << SDL_GetError();
    EXPECT_STREQ(SDL_GetHint("SDL_IOS_ORIENTATIONS"), "Portrait");
    EXPECT_STREQ(SDL_GetHint("SDL_RENDER_SCALE_QUALITY"), "0");
    EXPECT_EQ(real->landscape, 0);
    EXPECT_EQ(real->base_width, 720);
    EXPECT_EQ(real->base_height, 1280);
    EXPECT_EQ(real->window_width, 432);
    EXPECT_EQ(real->window_height, 768);
    EXPECT_FLOAT_EQ(real->render_scale, 0.5f);
    EXPECT_EQ(real->scale_percent, 100);
    EXPECT_EQ(real->offset_x, 36);
    EXPECT_EQ(real->offset_y, 64);
    EXPECT_EQ(real->output_width, 432);
    render_context_delete(real);
    cvar_quit();
    log_quit();
}

TEST_F(Executor, BoundaryWarningOncePerTextureAndInvalidMouseGrabLogged) {
    LogCapture capture;
    Scene scene;
    scene.grid().passes(2);
    scene.pass(0, 0, 0, 0, "rt", 64, 64).solid(0, 0, 64, 64, 255, 0, 0).end_pass();
    sprite_options wide;
    wide.source_w = 100;
    wide.source_h = 64;
    scene.pass(0, 0, 0, 255).sprite("rt", 0, 0, 64, 64, wide).sprite("rt", 100, 0, 64, 64, wide);
    scene.end_pass();
    scene.i(SCENE_CMD_MOUSE_GRAB).i(3);
    run(scene);
    run(scene);
    EXPECT_EQ(logical_pixel(ctx, 20, 30), kRed);  // still drawn

    const std::string warning =
        "* WARNING: You are rendering passed the boundaries of the =rt=.\n"
        "This will cause stretching of the sprite.\n"
        "=rt='s ~w~ and ~h~ are: ~w: 64, h: 64~.\n"
        "The ~rect~ you requested was: ~x: 0.000000, y: 0.000000, w: 100.000000, h: 64.000000]~.";
    int warnings = 0, grabs = 0;
    for (const LoggedLine &line : capture.take()) {
        if (line.message == warning && line.level == LOG_LEVEL_WARN) ++warnings;
        if (line.message == "App tried to set an invalid mouse grab value of 3, ignoring" &&
            line.level == LOG_LEVEL_ERROR && line.subsystem == "Engine")
            ++grabs;
    }
    EXPECT_EQ(warnings, 1);
    EXPECT_GE(grabs, 1);
}

}  // namespace
