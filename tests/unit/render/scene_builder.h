#pragma once
// Test helpers: scene streams built by hand, and a render context over a software
// renderer whose pixels can be read back.
#include <SDL.h>
#include <gtest/gtest.h>
#include <physfs.h>

#include <cstdint>
#include <cstdlib>
#include <ostream>

#include "render/executor.h"
#include "render/render_context.h"
#include "render/stream/threadstream.h"

namespace scene_test {

// A suite that draws: SDL video on the dummy driver, and the virtual file system started
// for image lookups. What the suite started it stops, so that later suites in the same
// process (the sanitizer run of the whole unit binary) can start it themselves.
class RenderSuite : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        setenv("SDL_VIDEODRIVER", "dummy", 0);
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        if (!PHYSFS_isInit()) {
            ASSERT_NE(PHYSFS_init(nullptr), 0);
            started_physfs_ = true;
        }
    }
    static void TearDownTestSuite() {
        if (started_physfs_) PHYSFS_deinit();
        started_physfs_ = false;
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

  private:
    static inline bool started_physfs_ = false;
};

struct sprite_options {
    float angle = 0;
    int32_t r = 255, g = 255, b = 255, a = 255;
    float tile_x = 0, tile_y = 0, tile_w = -1, tile_h = -1;
    float source_x = 0, source_y = 0, source_w = -1, source_h = -1;
    int32_t flip_h = 0, flip_v = 0;
    float anchor_x = 0.5f, anchor_y = 0.5f;
    int32_t blend = 1;
    int32_t scale = 100;
};

class Scene {
  public:
    Scene() : s_(threadstream_allocate()) { threadstream_pack_scene_header(s_); }
    ~Scene() { threadstream_free(s_); }
    Scene(const Scene &) = delete;
    Scene &operator=(const Scene &) = delete;

    threadstream *stream() { return s_; }
    // Hands the stream over (to a queue); the Scene no longer owns it.
    threadstream *release() {
        threadstream *s = s_;
        s_ = nullptr;
        return s;
    }

    Scene &i(int32_t v) {
        threadstream_pack_int(s_, v);
        return *this;
    }
    Scene &f(float v) {
        threadstream_pack_float(s_, v);
        return *this;
    }
    Scene &str(const char *text) {
        threadstream_pack_string(s_, text);
        return *this;
    }

    // The framework's grid: origin bottom-left, y up.
    Scene &grid() { return i(SCENE_CMD_SET_GRID).f(0).f(720).i(-1); }
    Scene &passes(int32_t count, int32_t screenshot = 0) {
        return i(SCENE_CMD_PASSES).i(count).i(screenshot);
    }
    Scene &pass(int32_t r, int32_t g, int32_t b, int32_t a, const char *target = nullptr,
                int32_t w = 1280, int32_t h = 720, int32_t transient = 0, int32_t clear = 1) {
        return i(r).i(g).i(b).i(a).str(target).i(w).i(h).i(transient).i(clear);
    }
    Scene &end_pass() { return i(SCENE_CMD_END_OF_PASS); }
    Scene &solid(float x, float y, float w, float h, int32_t r, int32_t g, int32_t b,
                 int32_t a = 255, int32_t blend = 1, int32_t id = SCENE_CMD_SOLID) {
        return i(id).f(x).f(y).i(0).f(w).f(h).i(r).i(g).i(b).i(a).i(blend);
    }
    Scene &border(float x, float y, float w, float h, int32_t r, int32_t g, int32_t b) {
        return solid(x, y, w, h, r, g, b, 255, 1, SCENE_CMD_BORDER);
    }
    Scene &line(float x, float y, float x2, float y2, int32_t r, int32_t g, int32_t b) {
        return i(SCENE_CMD_LINE).f(x).f(y).f(0).f(x2).f(y2).i(r).i(g).i(b).i(255).i(1);
    }
    Scene &sprite(const char *path, float x, float y, float w, float h,
                  const sprite_options &o = {}) {
        i(SCENE_CMD_SPRITE).str(path).f(x).f(y).f(0).f(w).f(h).f(0).f(0).f(o.angle);
        i(o.r).i(o.g).i(o.b).i(o.a);
        f(o.tile_x).f(o.tile_y).f(o.tile_w).f(o.tile_h);
        f(o.source_x).f(o.source_y).f(o.source_w).f(o.source_h);
        return i(o.flip_h).i(o.flip_v).f(o.anchor_x).f(o.anchor_y).i(o.blend).i(o.scale);
    }
    Scene &triangle(float x1, float y1, float x2, float y2, float x3, float y3, int32_t r,
                    int32_t g, int32_t b, const char *path = nullptr) {
        i(SCENE_CMD_TRIANGLE).f(x1).f(y1).i(0).f(x2).f(y2).i(0).f(x3).f(y3).i(0);
        i(r).i(g).i(b).i(255).str(path);
        return f(0).f(0).f(0).f(0).f(0).f(0).i(1).i(100);
    }
    Scene &label(float x, float y, const char *text) {
        i(SCENE_CMD_LABEL).f(x).f(y).i(0).str(text).str(nullptr).f(0).i(0);
        return i(255).i(255).i(255).i(255).i(2).i(1);
    }
    Scene &screenshot(const char *path, float x, float y, float w, float h, int32_t tolerance,
                      int32_t r, int32_t g, int32_t b, int32_t a) {
        return i(SCENE_CMD_SCREENSHOT)
            .str(path)
            .f(x)
            .f(y)
            .f(w)
            .f(h)
            .i(tolerance)
            .i(r)
            .i(g)
            .i(b)
            .i(a);
    }

  private:
    threadstream *s_;
};

struct rgb {
    int r, g, b;
    bool operator==(const rgb &o) const { return r == o.r && g == o.g && b == o.b; }
};
void PrintTo(const rgb &c, std::ostream *os);

// A render context drawing into a memory surface of width x height pixels, with the
// plain 1280 x 720 canvas metrics (offset_x letterboxes when the surface is wider).
// The surface is ABGR8888 unless another format is asked for.
render_context *make_software_context(int width, int height, SDL_Surface **out_surface,
                                      Uint32 format = SDL_PIXELFORMAT_ABGR8888);
void delete_software_context(render_context *context, SDL_Surface *surface);
// A render context on a hidden window of the current video driver, drawn by SDL's software
// renderer with its draws queued, as the engine makes it. Delete with render_context_delete.
render_context *make_window_software_context(int width, int height);

// A suite drawing into a software context of output_width() x output_height() pixels,
// made before each test with the scene streams and deleted after it.
class SoftwareContextSuite : public RenderSuite {
  protected:
    void SetUp() override {
        ASSERT_TRUE(threadstream_init());
        ctx = make_software_context(output_width(), output_height(), &surface);
        ASSERT_NE(ctx, nullptr);
    }
    void TearDown() override {
        delete_software_context(ctx, surface);
        ctx = nullptr;
        surface = nullptr;
        threadstream_quit();
    }
    virtual int output_width() const { return 1280; }
    virtual int output_height() const { return 720; }

    render_context *ctx = nullptr;
    SDL_Surface *surface = nullptr;
};

// The window pixel at output column x and row `row` (row 0 at the top).
rgb window_pixel(render_context *context, int x, int row);
// The window pixel under logical point (x, y) of the bottom-left grid (y up).
rgb logical_pixel(render_context *context, int x, int y);

}  // namespace scene_test
