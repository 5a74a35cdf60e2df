#pragma once
// A render context over a software renderer, and a builder for one-pass scenes, so tests
// can run real scenes through the executor and read the pixels back.
#include <SDL.h>
#include <gtest/gtest.h>

#include <string>

#include "render/executor.h"
#include "render/render_context.h"
#include "render/render_test_support.h"
#include "render/stream/threadstream.h"
#include "render/text/font_atlas.h"
#include "render/texture/cursor_cache.h"
#include "render/texture/texture_cache.h"

namespace velmora::test {

// Needs "font.ttf" on the search path (see MountedTempDir::copy_from).
class RenderHarness {
  public:
    RenderHarness(int width, int height) : surface_(width, height) {
        ctx_.renderer = surface_.get();
        ctx_.fallback_texture = render_context_create_fallback_texture(ctx_.renderer);
        ctx_.font_map = font_map_allocate();
        ctx_.default_font = fontatlas_new(ctx_.renderer, "font.ttf");
        if (!ctx_.fallback_texture || !ctx_.default_font) ADD_FAILURE() << SDL_GetError();
        ctx_.render_scale = 1.0f;
        ctx_.scale_percent = 100;
        ctx_.logical_width = ctx_.output_width = ctx_.base_width = width;
        ctx_.logical_height = ctx_.output_height = ctx_.base_height = height;
        ctx_.max_texture_width = ctx_.max_texture_height = 2048;
        ctx_.landscape = 1;
        SDL_SetRenderDrawBlendMode(ctx_.renderer, SDL_BLENDMODE_BLEND);
    }
    ~RenderHarness() {
        texture_map_delete(ctx_.texture_map);
        cursor_map_delete(ctx_.cursor_map);
        font_map_delete(ctx_.font_map);
        fontatlas_delete(ctx_.default_font);
        if (ctx_.fallback_texture) SDL_DestroyTexture(ctx_.fallback_texture);
    }
    RenderHarness(const RenderHarness &) = delete;
    RenderHarness &operator=(const RenderHarness &) = delete;

    render_context *context() { return &ctx_; }
    SurfaceRenderer &surface() { return surface_; }
    uint32_t pixel(int x, int y) { return surface_.pixel(x, y); }

  private:
    SurfaceRenderer surface_;
    render_context ctx_{};
};

// One scene with a bottom-left grid (origin at the canvas's top, y up) and one window
// pass with the given background; add draw commands, then run().
class OnePassScene {
  public:
    OnePassScene(int canvas_height, uint8_t r, uint8_t g, uint8_t b) {
        s_ = threadstream_allocate();
        threadstream_pack_scene_header(s_);
        i(SCENE_CMD_SET_GRID);
        f(0.0f);
        f(static_cast<float>(canvas_height));
        i(-1);
        i(SCENE_CMD_PASSES);
        i(1);  // pass count
        i(0);  // no screenshot
        i(r), i(g), i(b), i(255);
        threadstream_pack_buffer(s_, nullptr, 0);  // the window
        i(0), i(0), i(0), i(1);                    // render size, transient, clear
    }
    ~OnePassScene() { threadstream_free(s_); }
    OnePassScene(const OnePassScene &) = delete;
    OnePassScene &operator=(const OnePassScene &) = delete;

    struct Sprite {
        std::string path;
        float x, y, w, h;
        float angle = 0;
        int r = 255, g = 255, b = 255, a = 255;
        float source_x = 0, source_y = 0, source_w = -1, source_h = -1;
    };
    void sprite(const Sprite &sp) {
        i(SCENE_CMD_SPRITE);
        threadstream_pack_string(s_, sp.path.c_str());
        f(sp.x), f(sp.y), f(0), f(sp.w), f(sp.h);
        f(0.5f), f(0.5f), f(sp.angle);  // angle anchors, angle
        i(sp.r), i(sp.g), i(sp.b), i(sp.a);
        f(0), f(0), f(-1), f(-1);  // tile
        f(sp.source_x), f(sp.source_y), f(sp.source_w), f(sp.source_h);
        i(0), i(0);        // flips
        f(0.5f), f(0.5f);  // rotation anchor
        i(1);              // blend: alpha
        i(100);            // texture scale
    }

    struct Label {
        std::string text;
        float x, y;
        float size_enum = 0;
        int alignment = 0;
        int vertical_alignment = 2;
        const char *font = nullptr;
        int r = 255, g = 255, b = 255, a = 255;
    };
    void label(const Label &l) {
        i(SCENE_CMD_LABEL);
        f(l.x), f(l.y), i(0);
        threadstream_pack_string(s_, l.text.c_str());
        threadstream_pack_string(s_, l.font);
        f(l.size_enum);
        i(l.alignment);
        i(l.r), i(l.g), i(l.b), i(l.a);
        i(l.vertical_alignment);
        i(1);  // blend: alpha
    }

    void run(render_context *ctx) {
        if (!closed_) {
            i(SCENE_CMD_END_OF_PASS);
            closed_ = true;
        }
        render_execute_scene(ctx, s_, 0, 0);
        ASSERT_FALSE(s_->failed) << "the executor rejected the scene";
    }

  private:
    void i(int32_t v) { threadstream_pack_int(s_, v); }
    void f(float v) { threadstream_pack_float(s_, v); }
    threadstream *s_;
    bool closed_ = false;
};

}  // namespace velmora::test
