#pragma once
// Drawing one label record of a scene, glyph by glyph from the font's atlas.
#include <SDL.h>

#include <cstdint>

#include "render/render_context.h"

extern "C" {

struct fontatlas;

struct label_draw_args {
    float anchor_x, anchor_y;  // the label's (x, y) in output pixels (grid and letterbox applied)
    const char *text;          // zero-terminated, inside the scene stream
    uint32_t text_length;
    const char *font_path;  // null for the default font
    float size_enum;
    int32_t alignment;           // 0 left, 1 centre, 2 right
    int32_t vertical_alignment;  // 0 bottom, 1 centre, 2 top
    uint8_t r, g, b, a;          // clamped
    SDL_BlendMode blend;
    int32_t target_is_window;  // the current pass draws to the window
};

// Render thread only: uses the context's renderer and font caches.
void render_draw_label(render_context *context, const label_draw_args *label);

// Width of UTF-8 text as label alignment measures it: the sum of the glyph advances at
// pixel_size plus each adjacent pair's kerning (font units) times kerning_scale.
// Malformed bytes and code points the font has no glyph for add nothing.
float label_text_width(fontatlas *font, const char *text, int pixel_size, float kerning_scale);

}  // extern "C"
