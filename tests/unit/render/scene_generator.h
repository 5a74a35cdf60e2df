/*
 * Generates seeded random scene streams for the executor's robustness tests, appended to a Scene
 * that already holds its header. fill writes one to six top-level records. Each is a grid change,
 * a screenshot, an unload, a cursor, pixel-array or mouse-grab record, or a pass section of up to
 * three passes with up to seven draws each. coordinate and channel mix ordinary values with NaN,
 * infinity, huge negatives and full 32-bit words. Some records are written malformed on purpose:
 * pixel arrays with mismatched byte counts and bare unknown ids. Every choice comes from one
 * mt19937, so a seed always reproduces the same scene.
 */
#pragma once
// Seeded random scenes for the executor's robustness tests: well-formed scenes of every
// record kind, and corruptions of them.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>

#include "render/scene_builder.h"

namespace scene_test {

class SceneGenerator {
  public:
    explicit SceneGenerator(uint32_t seed) : rng_(seed) {}

    // Gives a value in 0 .. n-1 and needs n > 0. Every caller passes a positive constant.
    int32_t below(int32_t n) { return static_cast<int32_t>(rng_() % static_cast<uint32_t>(n)); }
    uint32_t word() { return static_cast<uint32_t>(rng_()); }

    // Four of the 24 outcomes are special values. The rest are integers from -200 to 1399:
    // below(1600) = 0 gives -200, and 1599 gives 1399.
    float coordinate() {
        switch (below(24)) {
            case 0:
                return std::numeric_limits<float>::quiet_NaN();
            case 1:
                return std::numeric_limits<float>::infinity();
            case 2:
                return -1e30f;
            case 3:
                return -1.0f;
            default:
                return static_cast<float>(below(1600) - 200);
        }
    }
    // One time in ten the channel is a whole random word, which may be negative or far above 255.
    // Otherwise it lies in 0 .. 255.
    int32_t channel() { return below(10) == 0 ? static_cast<int32_t>(word()) : below(256); }
    const char *path() {
        // The null entry packs an absent string, one pick in five.
        static const char *const paths[] = {"a", "b", "pixel", "missing.png", nullptr};
        return paths[below(5)];
    }

    // A complete, well-formed scene: top-level commands and a pass section.
    void fill(Scene &scene) {
        // Gives between 1 and 6 commands.
        const int commands = 1 + below(6);
        for (int c = 0; c < commands; ++c) top_level(scene);
    }

  private:
    void top_level(Scene &scene) {
        switch (below(9)) {
            case 0:
                scene.grid();
                break;
            case 1:
                // A grid record with field values other than those grid() writes.
                scene.i(SCENE_CMD_SET_GRID).f(640).f(360).i(1);
                break;
            case 2:
                scene.screenshot("fuzz/shot.png", coordinate(), coordinate(), coordinate(),
                                 coordinate(), below(30), channel(), channel(), channel(),
                                 channel());
                break;
            case 3:
                scene.i(SCENE_CMD_UNLOAD_SPRITE).str(path());
                break;
            case 4:
                scene.i(SCENE_CMD_CURSOR_VISIBILITY).i(below(2));
                break;
            case 5: {
                const int32_t w = below(4), h = below(4);
                scene.i(SCENE_CMD_PIXEL_ARRAY).str(below(2) ? "a" : "pa").i(w).i(h);
                // Two times in three the byte count matches w * h * 4, at most 3 * 3 * 4 = 36,
                // which fits the 64-byte array. Otherwise it is a random 0 .. 63 that usually
                // disagrees with the declared size.
                const uint32_t bytes = below(3) ? w * h * 4 : below(64);
                uint8_t pixels[64] = {};
                threadstream_pack_buffer(scene.stream(), pixels, bytes);
                break;
            }
            case 6:
                scene.i(SCENE_CMD_SYSTEM_CURSOR).str(below(2) ? "hand" : "nope");
                break;
            case 7:
                scene.i(SCENE_CMD_MOUSE_GRAB).i(below(2) ? 0 : 3);
                break;
            default:
                pass_section(scene);
                break;
        }
    }

    void pass_section(Scene &scene) {
        // Zero to three passes, and the screenshot flag is set one time in three.
        const int32_t count = below(4);
        scene.passes(count, below(3) == 0);
        for (int32_t k = 0; k < count; ++k) {
            static const char *const targets[] = {nullptr, "a", "b"};
            // The width is a full random word one time in five, so huge and negative pass sizes
            // occur. The transient and clear flags are each 0 or 1.
            scene.pass(channel(), channel(), channel(), channel(), targets[below(3)],
                       below(5) == 0 ? static_cast<int32_t>(word()) : below(400), below(400),
                       below(2), below(2));
            const int draws = below(8);
            for (int d = 0; d < draws; ++d) draw(scene);
            scene.end_pass();
        }
    }

    void draw(Scene &scene) {
        switch (below(8)) {
            case 0:
                scene.solid(coordinate(), coordinate(), coordinate(), coordinate(), channel(),
                            channel(), channel(), channel(), below(6));
                break;
            case 1:
                scene.border(coordinate(), coordinate(), coordinate(), coordinate(), channel(),
                             channel(), channel());
                break;
            case 2:
                scene.line(coordinate(), coordinate(), coordinate(), coordinate(), channel(),
                           channel(), channel());
                break;
            case 3: {
                sprite_options o;
                o.angle = below(2) ? 0.0f : coordinate();
                o.a = channel();
                // Half the sprites get a random source rectangle, a quarter a random tile
                // rectangle, and the rest neither.
                if (below(2)) {
                    o.source_x = coordinate();
                    o.source_y = coordinate();
                    o.source_w = coordinate();
                    o.source_h = coordinate();
                } else if (below(2)) {
                    o.tile_x = coordinate();
                    o.tile_y = coordinate();
                    o.tile_w = coordinate();
                    o.tile_h = coordinate();
                }
                o.flip_h = below(2);
                o.flip_v = below(2);
                o.blend = below(6);
                // The scale stays 100 half the time. Otherwise it is 0 .. 499, zero included.
                o.scale = below(2) ? 100 : below(500);
                scene.sprite(path(), coordinate(), coordinate(), coordinate(), coordinate(), o);
                break;
            }
            case 4:
                scene.triangle(coordinate(), coordinate(), coordinate(), coordinate(), coordinate(),
                               coordinate(), channel(), channel(), channel(), path());
                break;
            case 5:
                scene.label(coordinate(), coordinate(), "fuzz \xC3\xA9 text");
                break;
            case 6:
                // Only an id from 20 to 119 is written, with no fields after it.
                scene.i(static_cast<int32_t>(20 + below(100)));
                break;  // unknown in-pass id
            default:
                // This case is the only well-formed one, a red solid that starts inside the
                // canvas.
                scene.solid(below(1280), below(720), below(200), below(200), 255, 0, 0);
                break;
        }
    }

    std::mt19937 rng_;
};

}  // namespace scene_test
