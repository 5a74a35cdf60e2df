#pragma once
// Glyph atlases: per font, glyphs are rasterised on demand at the pixel size asked for,
// packed into atlas page textures and cached by (pixel size, code point). Pages are
// never evicted, so a glyph record stays valid (and in place) for the atlas's lifetime.
#include <SDL.h>

#include <cstdint>

extern "C" {

struct fontatlas;
struct font_map;
struct render_context;

// Glyphs are cached up to this pixel size; beyond it the font's metrics in pixels would
// overflow integers, and nothing that large fits a page anyway.
enum { FONTATLAS_MAX_PIXEL_SIZE = 1 << 20 };

// The pixel size text is drawn and measured at for a label size: 2 * size_enum + 22,
// clamped to what an int and the glyph cache can hold.
int fontatlas_label_pixel_size(double size_enum);

struct fontatlas_glyph {
    SDL_Texture *texture;  // page holding the bitmap; null when it fits no page
    int x, y;              // bitmap position in the page
    int width, height;     // bitmap size
    float advance;         // pen advance in pixels
    float left_side_bearing;
    int x0, y0;  // bitmap top-left relative to the pen on the baseline (y down)
    int x1, y1;  // bitmap bottom-right
};

// Loads a TrueType font through the virtual file system. The renderer may be null for
// an atlas used only to measure text (no glyph can then be drawn). On failure returns
// null with the SDL error set.
fontatlas *fontatlas_new(SDL_Renderer *renderer, const char *path);
void fontatlas_delete(fontatlas *atlas);

float fontatlas_get_scale(const fontatlas *atlas, float pixel_size);
float fontatlas_get_ascent(const fontatlas *atlas, float scale);
// The hhea metrics in font units.
float fontatlas_get_ascender(const fontatlas *atlas);
float fontatlas_get_descender(const fontatlas *atlas);
float fontatlas_get_linegap(const fontatlas *atlas);
// Non-zero when the font carries a kern or GPOS table.
int fontatlas_has_kerning(const fontatlas *atlas);
// Kerning between two code points in pixels at `scale`; 0 without kerning data.
float fontatlas_get_kerningadvance(const fontatlas *atlas, int32_t codepoint1, int32_t codepoint2,
                                   float scale);
// Non-zero when the font has a glyph for the code point.
int fontatlas_has_glyph(const fontatlas *atlas, int32_t codepoint);
// Pen advance of one code point in pixels at `scale`, using the cached glyph when there
// is one at pixel_size; 0 when the font has no glyph for it.
float fontatlas_get_advance(fontatlas *atlas, int32_t codepoint, int pixel_size, float scale);

void fontatlas_cacheglyphs(fontatlas *atlas, int pixel_size, const int32_t *codepoints, int count);
// A cached glyph, caching it first; null when the font has no glyph for the code point.
const fontatlas_glyph *fontatlas_getglyph(fontatlas *atlas, int32_t codepoint, int pixel_size);
// Width (sum of truncated advances plus kerning) and line height of UTF-8 text.
void fontatlas_calcstringrect(fontatlas *atlas, const char *text, int pixel_size, float *out_width,
                              float *out_height);
// Number of atlas pages created so far.
int fontatlas_page_count(const fontatlas *atlas);

// The per-context font cache: 256 buckets keyed by path.
font_map *font_map_allocate(void);
void font_map_delete(font_map *map);
// The cached atlas for a path, loading it on first use with `renderer`. A path that once
// failed to load is never retried; it and a null path give `fallback`.
fontatlas *font_map_lookup(font_map *map, SDL_Renderer *renderer, const char *path,
                           fontatlas *fallback);
// font_map_lookup over the render context's cache and default font.
fontatlas *lookup_font(render_context *context, const char *path);

}  // extern "C"
