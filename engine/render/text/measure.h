#pragma once
// Text and sprite measurement for the simulation thread. The render thread's glyph
// atlases and texture cache are not thread-safe, so measuring keeps its own font data
// (loaded once per path, failures remembered) and reads image headers, and consults the
// texture sizes the render thread publishes (which covers render targets). Safe to call
// from any thread.
#include <cstdint>

extern "C" {

// Width and height of UTF-8 text at a pixel size, as fontatlas_calcstringrect measures
// it, in the font at font_path (null, or a font that fails to load: "font.ttf").
// Returns 0 when not even the default font can be loaded.
int measure_text(const char *text, int pixel_size, const char *font_path, float *out_width,
                 float *out_height);

// Size of the texture a sprite with this path draws: what the render thread last drew for
// the name (its texture, or the fallback texture's 256 x 256 when the image is broken);
// for a name not drawn yet, the image file's header, else 256 x 256.
void measure_sprite(const char *path, int *out_width, int *out_height);

// Releases the measurement fonts (at shutdown).
void measure_quit(void);

}  // extern "C"
