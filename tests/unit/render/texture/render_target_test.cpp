#include "render/texture/render_target.h"

#include <gtest/gtest.h>

#include "render/render_turn.h"
#include "render/scene_builder.h"
#include "render/texture/texture_cache.h"

using namespace scene_test;

namespace {

const rgb kBlack{0, 0, 0};
const rgb kWhite{255, 255, 255};

class RenderTarget : public SoftwareContextSuite {
  protected:
    SDL_Texture *cached(const char *name) {
        texture_cache_entry *entry = lookup_texture_no_fallback(ctx, name);
        return entry ? entry->texture : nullptr;
    }

    // What the runtime draws when the game has loaded: a white 1280 x 1280 "pixel" target,
    // then a window sprite without a path of its own, which draws it.
    void draw_boot_scene() {
        Scene scene;
        scene.grid().passes(2);
        scene.pass(0, 0, 0, 0, "pixel", 1280, 1280)
            .solid(0, 0, 1280, 1280, 255, 255, 255)
            .end_pass();
        scene.pass(0, 0, 0, 255).sprite("pixel", 100, 100, 50, 50).end_pass();
        render_execute_scene(ctx, scene.stream(), 0, 0);
        ASSERT_FALSE(scene.stream()->failed);
    }
};

// Made ahead, the boot target is the very texture the runtime's pass then draws into: the
// pass finds it the right size and keeps it, and what it draws shows.
TEST_F(RenderTarget, PreparedBootTargetIsTheOneTheRuntimeDraws) {
    render_target_prepare_boot(ctx);
    SDL_Texture *prepared = cached("pixel");
    ASSERT_NE(prepared, nullptr);
    int access = 0, w = 0, h = 0;
    ASSERT_EQ(SDL_QueryTexture(prepared, nullptr, &access, &w, &h), 0);
    EXPECT_EQ(access, SDL_TEXTUREACCESS_TARGET);
    EXPECT_EQ(w, 1280);
    EXPECT_EQ(h, 1280);

    draw_boot_scene();
    EXPECT_EQ(cached("pixel"), prepared);
    EXPECT_EQ(logical_pixel(ctx, 125, 125), kWhite);
    EXPECT_EQ(logical_pixel(ctx, 175, 175), kBlack);

    // Only the first call prepares: a later one leaves the drawn target alone.
    render_target_prepare_boot(ctx);
    EXPECT_EQ(cached("pixel"), prepared);
    draw_boot_scene();
    EXPECT_EQ(logical_pixel(ctx, 125, 125), kWhite);
}

// Prepared under another display scale than the pass finds, or on a renderer that cannot
// hold it, the target is simply made when the pass comes, as without preparing.
TEST_F(RenderTarget, APreparedTargetThatDoesNotFitIsMadeAnew) {
    ctx->render_scale = 0.5f;
    render_target_prepare_boot(ctx);
    SDL_Texture *half = cached("pixel");
    ASSERT_NE(half, nullptr);
    int w = 0;
    SDL_QueryTexture(half, nullptr, nullptr, &w, nullptr);
    EXPECT_EQ(w, 640);
    ctx->render_scale = 1.0f;
    draw_boot_scene();
    SDL_QueryTexture(cached("pixel"), nullptr, nullptr, &w, nullptr);
    EXPECT_EQ(w, 1280);
    EXPECT_EQ(logical_pixel(ctx, 125, 125), kWhite);
}

TEST_F(RenderTarget, NoBootTargetOnARendererTooSmallForIt) {
    ctx->max_texture_width = ctx->max_texture_height = 1024;
    render_target_prepare_boot(ctx);
    EXPECT_EQ(cached("pixel"), nullptr);
    draw_boot_scene();  // the pass is skipped, as it would be anyway
    EXPECT_EQ(cached("pixel"), nullptr);
}

// A target the game names like any other is made on its pass, sized by the display scale.
TEST_F(RenderTarget, EnsureSizesByTheRenderScaleAndKeepsAMatchingTexture) {
    ctx->render_scale = 1.5f;
    SDL_Texture *first = render_target_ensure(ctx, "rt", 100, 40);
    ASSERT_NE(first, nullptr);
    int w = 0, h = 0;
    SDL_QueryTexture(first, nullptr, nullptr, &w, &h);
    EXPECT_EQ(w, 150);
    EXPECT_EQ(h, 60);
    EXPECT_EQ(render_target_ensure(ctx, "rt", 100, 40), first);
    EXPECT_EQ(render_target_ensure(ctx, "rt", 0, 40), nullptr);
    EXPECT_EQ(render_target_ensure(ctx, "rt", 100000, 40), nullptr);
}

}  // namespace
