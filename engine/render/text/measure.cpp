/*
 * Measures text with renderer-less atlases held in one mutex-guarded global: the default font is
 * loaded on the first call, and other paths go through a font map that falls back to it. Sprite
 * sizes come from the texture cache's published sizes, then the image header, then 256 x 256.
 * measure_quit releases the fonts and resets the state so that a later call loads them again.
 */
#include "render/text/measure.h"

#include <cstring>
#include <mutex>

#include "render/text/font_atlas.h"
#include "render/texture/image.h"
#include "render/texture/texture_cache.h"

namespace {

constexpr const char *kDefaultFont = "font.ttf";
constexpr int kFallbackTextureSize = 256;

struct MeasureFonts {
    std::mutex lock;
    font_map *map = nullptr;
    fontatlas *default_font = nullptr;
    bool default_failed = false;
};

MeasureFonts &fonts() {
    static MeasureFonts instance;
    return instance;
}

}  // namespace

extern "C" int measure_text(const char *text, int pixel_size, const char *font_path,
                            float *out_width, float *out_height) {
    MeasureFonts &m = fonts();
    std::lock_guard<std::mutex> guard(m.lock);
    // A failed default load is remembered, so it is not retried until measure_quit clears the
    // flag.
    if (!m.default_font && !m.default_failed) {
        m.default_font = fontatlas_new(nullptr, kDefaultFont);
        m.default_failed = m.default_font == nullptr;
    }
    if (!m.map) m.map = font_map_allocate();
    // Atlases without a renderer only measure: they never rasterise or upload glyphs.
    fontatlas *font = m.default_font;
    // The default font's own name skips the map and uses the atlas already loaded.
    if (font_path && std::strcmp(font_path, kDefaultFont) != 0 && m.map) {
        font = font_map_lookup(m.map, nullptr, font_path, m.default_font);
    }
    // Reached when the default font failed and the path is null, is the default's name, or falls
    // back to it.
    if (!font) return 0;
    fontatlas_calcstringrect(font, text, pixel_size, out_width, out_height);
    return 1;
}

extern "C" void measure_sprite(const char *path, int *out_width, int *out_height) {
    int w = 0, h = 0;
    if (!texture_cache_published_size(path, &w, &h) &&
        !(path && load_image_only_dimensions(path, &w, &h))) {
        w = h = kFallbackTextureSize;
    }
    if (out_width) *out_width = w;
    if (out_height) *out_height = h;
}

extern "C" void measure_quit(void) {
    MeasureFonts &m = fonts();
    std::lock_guard<std::mutex> guard(m.lock);
    font_map_delete(m.map);
    fontatlas_delete(m.default_font);
    m.map = nullptr;
    m.default_font = nullptr;
    m.default_failed = false;
}
