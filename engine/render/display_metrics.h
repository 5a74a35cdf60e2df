#pragma once
// Display metrics: how the logical canvas maps to output pixels. Pure computation, so the
// render context and the tests share it.
#include <cstdint>

struct display_metrics_input {
    int32_t window_width, window_height;  // window size in window units
    int32_t output_width, output_height;  // renderer output size in pixels
    int32_t base_width, base_height;      // logical canvas (1280 x 720 or 720 x 1280)
    bool allscreen;                       // game draws into the letterbox area
    int32_t allscreen_max_scale;          // texture level cap when allscreen is set
};

struct display_metrics {
    int32_t offset_x, offset_y;
    int32_t logical_width, logical_height;
    int32_t output_width, output_height;
    float render_scale;
    int32_t scale_percent;
};

// Without HD: SDL scales the base canvas; the program works in logical units.
display_metrics display_metrics_plain(int32_t base_width, int32_t base_height);
// With HD: the program scales itself by a quantised level and letterboxes the canvas.
display_metrics display_metrics_hd(const display_metrics_input &input);
