/*
 * Maps the canvas onto the renderer output. The plain path keeps every size at the canvas. The HD
 * path divides out the output-to-window pixel ratio, snaps the remaining fit down to a table
 * level, optionally caps it for allscreen games, and centres the scaled canvas between equal
 * margins.
 */
#include "render/display_metrics.h"

#include <algorithm>
#include <cstddef>

namespace {

struct scale_level {
    float scale;
    int32_t percent;
};

// Ascending by scale, which quantise relies on: the last level not above fit wins.
constexpr scale_level kLevels[] = {
    {0.1f, 100}, {0.25f, 100}, {0.5f, 100}, {0.75f, 100}, {1.0f, 100}, {1.25f, 125},
    {1.5f, 150}, {2.0f, 200},  {2.5f, 250}, {3.0f, 300},  {4.0f, 400},
};

// The largest level not above `fit` (fit itself below the smallest level).
scale_level quantise(float fit) {
    // Below 0.1 nothing matches, so the raw fit is kept at 100 percent.
    scale_level chosen{fit, 100};
    for (const scale_level &level : kLevels)
        if (level.scale <= fit) chosen = level;
    return chosen;
}

// The level an allscreen maximum (a texture percent) stands for; none for other values.
bool level_for_max(int32_t max_percent, float *out_scale) {
    for (const scale_level &level : kLevels) {
        // Only levels from 1.0 up count, so a cap of 100 means scale 1.0.
        if (level.scale >= 1.0f && level.percent == max_percent) {
            *out_scale = level.scale;
            return true;
        }
    }
    return false;
}

// Rounds down to a texture step, at least 100: 180 gives 150.
int32_t texture_percent(int32_t m) {
    if (m < 125) return 100;
    if (m < 150) return 125;
    if (m < 200) return 150;
    if (m < 250) return 200;
    if (m < 300) return 250;
    if (m < 400) return 300;
    return 400;
}

}  // namespace

display_metrics display_metrics_plain(int32_t base_width, int32_t base_height) {
    display_metrics m{};
    m.logical_width = m.output_width = base_width;
    m.logical_height = m.output_height = base_height;
    m.render_scale = 1.0f;
    m.scale_percent = 100;
    return m;
}

display_metrics display_metrics_hd(const display_metrics_input &in) {
    // A 2560-pixel output in a 1280-unit window gives 2.
    const float dpi = in.window_width > 0 ? static_cast<float>(in.output_width) /
                                                static_cast<float>(in.window_width)
                                          : 1.0f;
    // Output 1920x1200, base 1280x720, ratio 1: fit is min(1.5, 1.67) = 1.5, so render_scale is
    // 1.5 and offset_y is (1200 - 1080) / 2 = 60.
    const float fit = std::min(static_cast<float>(in.output_width) / in.base_width,
                               static_cast<float>(in.output_height) / in.base_height) /
                      dpi;
    scale_level level = quantise(fit);
    float capped = 0.0f;
    // A cap naming no table level leaves the level as it is.
    if (in.allscreen && level.percent > in.allscreen_max_scale &&
        level_for_max(in.allscreen_max_scale, &capped))
        level = quantise(capped);

    display_metrics m{};
    m.scale_percent = texture_percent(static_cast<int32_t>(dpi * level.percent));
    m.render_scale = dpi * level.scale;
    m.output_width = in.output_width;
    m.output_height = in.output_height;
    m.logical_width = in.base_width;
    m.logical_height = in.base_height;
    m.offset_x = static_cast<int32_t>((in.output_width - m.render_scale * in.base_width) * 0.5f);
    m.offset_y = static_cast<int32_t>((in.output_height - m.render_scale * in.base_height) * 0.5f);
    return m;
}
