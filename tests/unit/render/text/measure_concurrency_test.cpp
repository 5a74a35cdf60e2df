// The simulation thread measures text and sprites while the render thread draws with its
// own glyph atlases and texture cache. Run under ThreadSanitizer (VELMORA_TSAN) this
// shows the two share nothing unsynchronised.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "render/render_harness.h"
#include "render/test_images.h"
#include "render/text/measure.h"

using namespace velmora::test;

namespace {

// The simulation thread calls only the measuring functions, while the main thread acts as the
// render thread and draws scenes and edits the texture cache through the harness context.
TEST(FontMeasureConcurrencyTest, MeasuringWhileDrawingAgreesAndDoesNotRace) {
    MountedDirWithFont dir;
    dir.copy_from(source_path("assets/font.ttf"), "fonts/other.ttf");
    dir.write("sprite.png", encode_png_raw(Bytes(5 * 3 * 4, 200), 5, 3, LCT_RGBA, 8));
    RenderHarness harness(320, 180);

    float expected_w = 0, expected_h = 0;
    // The reference size is measured before the simulation thread starts, so each later measure of
    // the same string, size and font must give exactly these floats; any difference counts as a
    // mismatch.
    ASSERT_TRUE(measure_text("Score: 1234", 102, "fonts/other.ttf", &expected_w, &expected_h));

    std::atomic<bool> stop{false};
    std::atomic<int> mismatches{0}, measured{0};
    std::thread simulation([&] {
        while (!stop.load()) {
            float w = 0, h = 0;
            measure_text("Score: 1234", 102, "fonts/other.ttf", &w, &h);
            if (w != expected_w || h != expected_h) ++mismatches;
            // The results of this default-font measure and of the "target" sprite measure below
            // are not checked; these calls only add concurrent lookups while frames are drawn.
            measure_text("Zeit läuft", 40, nullptr, &w, &h);
            int sw = 0, sh = 0;
            measure_sprite("sprite.png", &sw, &sh);
            if (sw != 5 || sh != 3) ++mismatches;
            measure_sprite("target", &sw, &sh);
            ++measured;
        }
    });

    // Drawing runs for at least 40 frames and until the simulation thread has finished 40 loops,
    // so both threads overlap; the cap at frame 2000 keeps a stalled thread from hanging the test.
    for (int frame = 0; frame < 40 || measured.load() < 40; ++frame) {
        OnePassScene scene(180, 0, 0, 0);
        scene.label({"Score: " + std::to_string(frame), 10, 170, float(frame % 12 - 2), 0, 2,
                     "fonts/other.ttf"});
        scene.label({"Zeit läuft", 300, 100, 4, 2});
        scene.sprite({"sprite.png", 20, 20, 50, 30});
        scene.run(harness.context());
        texture_cache_entry *target = lookup_texture_no_fallback(harness.context(), "target");
        ASSERT_NE(target, nullptr);
        // The "target" entry is filled once on this thread, so measure_sprite("target") on the
        // other thread sees it appear while it is running.
        if (!target->texture) {
            target->texture =
                SDL_CreateTexture(harness.context()->renderer, SDL_PIXELFORMAT_ABGR8888,
                                  SDL_TEXTUREACCESS_TARGET, 16, 8);
            target->is_target = 1;
        }
        if (frame > 2000) break;
    }
    stop = true;
    simulation.join();
    EXPECT_EQ(mismatches.load(), 0);
    EXPECT_GE(measured.load(), 40);
    // measure_quit is called only after the simulation thread has joined, so no measure call is
    // still running when it is.
    measure_quit();
}

}  // namespace
