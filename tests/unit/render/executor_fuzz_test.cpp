// Seeded random scenes through the executor: well-formed scenes must run to their end,
// corrupt ones must stop at the fault without crashing and leave the window as the
// render target.
#include <gtest/gtest.h>
#include <physfs.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "render/scene_generator.h"
#include "render/screenshot.h"

using namespace scene_test;

namespace {

// A small output keeps each scene cheap; the canvas maps onto it at a quarter scale.
class ExecutorFuzz : public SoftwareContextSuite {
  protected:
    int output_width() const override { return 320; }
    int output_height() const override { return 180; }
    void SetUp() override {
        SoftwareContextSuite::SetUp();
        if (HasFatalFailure()) return;
        ctx->render_scale = 0.25f;
        ctx->offset_x = ctx->offset_y = 0;
        ctx->max_texture_width = ctx->max_texture_height = 512;
        game_dir = std::filesystem::temp_directory_path() /
                   ("velmora-render-fuzz-" + std::to_string(::getpid()));
        std::filesystem::create_directories(game_dir);
        screenshot_set_game_dir(game_dir.c_str());
        // Never launch a browser for a URL command conjured up by a corruption.
        const char *path = std::getenv("PATH");
        saved_path = path ? path : "";
        setenv("PATH", "", 1);
    }
    void TearDown() override {
        setenv("PATH", saved_path.c_str(), 1);
        screenshot_set_game_dir(nullptr);
        std::filesystem::remove_all(game_dir);
        SoftwareContextSuite::TearDown();
    }

    void execute_checked(threadstream *s, int catch_up, int repeat, const std::string &what) {
        render_execute_scene(ctx, s, catch_up, repeat);
        ASSERT_LE(s->read_pos, s->write_pos) << what;
        ASSERT_EQ(SDL_GetRenderTarget(ctx->renderer), nullptr) << what;
    }

    std::filesystem::path game_dir;
    std::string saved_path;
};

TEST_F(ExecutorFuzz, WellFormedScenesRunToTheirEnd) {
    for (uint32_t seed = 1; seed <= 300; ++seed) {
        SceneGenerator gen(seed);
        Scene scene;
        gen.fill(scene);
        for (int mode = 0; mode < 3; ++mode) {
            execute_checked(scene.stream(), mode == 1, mode == 2, "seed " + std::to_string(seed));
            EXPECT_FALSE(scene.stream()->failed) << "seed " << seed << " mode " << mode;
            EXPECT_EQ(scene.stream()->read_pos, scene.stream()->write_pos)
                << "seed " << seed << " mode " << mode;
        }
    }
}

TEST_F(ExecutorFuzz, CorruptScenesStopAtTheFault) {
    std::vector<uint8_t> bytes;
    for (uint32_t seed = 1; seed <= 1500; ++seed) {
        SceneGenerator gen(seed * 7919u);
        Scene scene;
        gen.fill(scene);
        threadstream *s = scene.stream();
        switch (gen.below(4)) {
            case 0:  // cut anywhere, even inside a slot
                s->write_pos = SCENE_HEADER_BYTES + gen.below(static_cast<int32_t>(s->write_pos));
                s->write_pos = std::min(s->write_pos, s->capacity);
                break;
            case 1: {  // overwrite words with hostile values
                static const uint32_t hostile[] = {
                    0u, 1u, 8u, 9u, 13u, 0xFFFFFFFFu, 0x7FFFFFFFu, 0x80000000u, 0x7F800000u};
                const int words = static_cast<int>(s->write_pos / 4);
                for (int n = 1 + gen.below(4); n > 0 && words > 2; --n) {
                    const uint32_t value = gen.below(2) ? hostile[gen.below(9)] : gen.word();
                    std::memcpy(s->data + 4 * (2 + gen.below(words - 2)), &value, 4);
                }
                break;
            }
            case 2: {  // flip bytes
                for (int n = 1 + gen.below(8); n > 0 && s->write_pos > 8; --n)
                    s->data[8 + gen.below(static_cast<int32_t>(s->write_pos - 8))] ^=
                        static_cast<uint8_t>(1 + gen.below(255));
                break;
            }
            default: {  // random bytes after the header
                const int32_t n = gen.below(512);
                s->write_pos = SCENE_HEADER_BYTES;
                threadstream_claim_space(s, static_cast<uint32_t>(n));
                for (int32_t b = 0; b < n; ++b)
                    s->data[s->write_pos + b] = static_cast<uint8_t>(gen.word());
                s->write_pos += static_cast<uint32_t>(n);
                break;
            }
        }
        const std::string what = "seed " + std::to_string(seed);
        execute_checked(s, 0, 0, what);
        s->failed = 0;
        execute_checked(s, 1, 0, what);
        s->failed = 0;
        execute_checked(s, 0, 1, what);
    }
}

}  // namespace
