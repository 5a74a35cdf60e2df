#include "render/display_metrics.h"

#include <gtest/gtest.h>

namespace {

struct MetricsCase {
    const char *name;
    display_metrics_input input;
    float render_scale;
    int32_t scale_percent;
    int32_t offset_x, offset_y;
};

TEST(DisplayMetrics, HdScalingTable) {
    const MetricsCase cases[] = {
        {"1080p window", {1920, 1080, 1920, 1080, 1280, 720, false, 100}, 1.5f, 150, 0, 0},
        {"720p window on a 2x output",
         {1280, 720, 2560, 1440, 1280, 720, false, 100},
         2.0f,
         200,
         0,
         0},
        {"wider than 16:9", {1400, 720, 1400, 720, 1280, 720, false, 100}, 1.0f, 100, 60, 0},
        {"taller than 16:9", {1280, 800, 1280, 800, 1280, 720, false, 100}, 1.0f, 100, 0, 40},
        {"4K allscreen capped at 150",
         {3840, 2160, 3840, 2160, 1280, 720, true, 150},
         1.5f,
         150,
         960,
         540},
        {"4K allscreen cap not a level",
         {3840, 2160, 3840, 2160, 1280, 720, true, 175},
         3.0f,
         300,
         0,
         0},
        {"4K without allscreen", {3840, 2160, 3840, 2160, 1280, 720, false, 150}, 3.0f, 300, 0, 0},
        {"smaller than the canvas", {768, 432, 768, 432, 1280, 720, false, 100}, 0.5f, 100, 64, 36},
        {"between levels", {1500, 900, 1500, 900, 1280, 720, false, 100}, 1.0f, 100, 110, 90},
        {"portrait 1080x1920", {1080, 1920, 1080, 1920, 720, 1280, false, 100}, 1.5f, 150, 0, 0},
        {"high DPI 1.5x output", {1280, 720, 1920, 1080, 1280, 720, false, 100}, 1.5f, 150, 0, 0},
    };
    for (const MetricsCase &c : cases) {
        SCOPED_TRACE(c.name);
        const display_metrics m = display_metrics_hd(c.input);
        EXPECT_FLOAT_EQ(m.render_scale, c.render_scale);
        EXPECT_EQ(m.scale_percent, c.scale_percent);
        EXPECT_EQ(m.offset_x, c.offset_x);
        EXPECT_EQ(m.offset_y, c.offset_y);
        EXPECT_EQ(m.output_width, c.input.output_width);
        EXPECT_EQ(m.output_height, c.input.output_height);
        EXPECT_EQ(m.logical_width, c.input.base_width);
        EXPECT_EQ(m.logical_height, c.input.base_height);
    }
}

TEST(DisplayMetrics, TinyWindowKeepsTheUnquantisedFit) {
    const display_metrics m = display_metrics_hd({64, 36, 64, 36, 1280, 720, false, 100});
    EXPECT_FLOAT_EQ(m.render_scale, 0.05f);
    EXPECT_EQ(m.scale_percent, 100);
}

TEST(DisplayMetrics, PlainScalingIsTheBaseCanvas) {
    const display_metrics m = display_metrics_plain(720, 1280);
    EXPECT_EQ(m.logical_width, 720);
    EXPECT_EQ(m.logical_height, 1280);
    EXPECT_EQ(m.output_width, 720);
    EXPECT_EQ(m.output_height, 1280);
    EXPECT_EQ(m.offset_x, 0);
    EXPECT_EQ(m.offset_y, 0);
    EXPECT_FLOAT_EQ(m.render_scale, 1.0f);
    EXPECT_EQ(m.scale_percent, 100);
}

}  // namespace
