/*
 * Loads a font file, checks its table directory, and answers metrics, kerning and advances through
 * stb_truetype, scaling design units by pixel_size / (ascender - descender). Glyphs are rasterised
 * on demand and cached per (code point, pixel size) in a 32-bucket hash. Uncached glyphs are
 * gathered by fontatlas_cacheglyphs, sorted by size and stored by store into skyline-packed pages
 * of SDL textures. A new page is added only when no existing page has room. font_map keys atlases
 * by path, remembers failed loads as null entries, and owns every atlas it made. lookup_font and
 * font_map_lookup fall back to a default atlas.
 */
#include "render/text/font_atlas.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <forward_list>
#include <memory>
#include <new>
#include <string>
#include <vector>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#define STB_TRUETYPE_IMPLEMENTATION
#define STBTT_STATIC
#include <stb_truetype.h>
#pragma GCC diagnostic pop

#include "host/core/log.h"
#include "render/render_context.h"
#include "render/text/font_file.h"
#include "render/text/skyline.h"
#include "render/text/utf8.h"
#include "render/texture/name_hash.h"

namespace {

// fontatlas_new lowers both page sides further to the renderer's maximum texture size.
constexpr int kMaxPageSize = 1024;
// glyph_bucket masks with kGlyphBuckets - 1, so this must stay a power of two.
constexpr int kGlyphBuckets = 32;
constexpr int kFontBuckets = 256;

// The code point takes the high 16 bits and the size the low 16 before mixing. Code points above
// 0xFFFF lose their top bits here, which only affects the bucket chosen, because find compares the
// full code point and size.
uint32_t glyph_bucket(int32_t codepoint, int pixel_size) {
    uint32_t a =
        (static_cast<uint32_t>(codepoint) << 16) | (static_cast<uint32_t>(pixel_size) & 0xFFFFu);
    a = (a ^ 61u ^ (a >> 16)) * 9u;
    a = a ^ (a >> 4);
    a = a * 0x27D4EB2Du;
    a = a ^ (a >> 15);
    return a & (kGlyphBuckets - 1);
}

struct TextureDeleter {
    void operator()(SDL_Texture *t) const { SDL_DestroyTexture(t); }
};
using TexturePtr = std::unique_ptr<SDL_Texture, TextureDeleter>;

// A page texture together with the skyline recording which parts of it are already taken.
struct Page {
    TexturePtr texture;
    velmora::Skyline skyline;
};

// A cache entry; its glyph has a null texture when it was never placed on a page.
struct GlyphNode {
    int pixel_size;
    int32_t codepoint;
    fontatlas_glyph glyph;
};

// A glyph rasterised by cacheglyphs, waiting to be packed.
struct PendingGlyph {
    int32_t codepoint;
    fontatlas_glyph glyph;
    std::vector<uint32_t> pixels;  // ARGB, white with coverage as alpha
};

// sfnt headers and table records are stored big-endian.
uint32_t read_be32(const unsigned char *p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

// stb_truetype trusts the file's offsets. Checking the table directory first keeps a
// truncated or foreign file from sending it outside the buffer.
bool table_directory_is_sound(const std::vector<unsigned char> &data) {
    // The header is 12 bytes, with the table count at offset 4, followed by 16-byte records
    // holding offset and length at +8 and +12. For example, 10 tables need at least 172 bytes.
    if (data.size() < 12) return false;
    const uint32_t tag = read_be32(data.data());
    const bool sfnt = tag == 0x00010000u || tag == 0x74727565u /* true */ ||
                      tag == 0x4F54544Fu /* OTTO */ || tag == 0x74797031u /* typ1 */;
    if (!sfnt) return false;
    const size_t tables = (size_t(data[4]) << 8) | data[5];
    if (12 + tables * 16 > data.size()) return false;
    for (size_t i = 0; i < tables; ++i) {
        const unsigned char *record = data.data() + 12 + i * 16;
        // The 64-bit sum keeps offset + length from wrapping past the buffer size.
        const uint64_t offset = read_be32(record + 8), length = read_be32(record + 12);
        if (offset + length > data.size()) return false;
    }
    return true;
}

}  // namespace

struct fontatlas {
    velmora::FontBytes data;  // the font file, shared with other atlases of it
    stbtt_fontinfo info{};
    float ascender = 0, descender = 0, line_gap = 0;
    SDL_Renderer *renderer = nullptr;
    int page_width = kMaxPageSize, page_height = kMaxPageSize;
    std::vector<Page> pages;  // oldest first; searched newest first
    // Each chain holds the newest entry first, since store pushes to the front.
    std::forward_list<GlyphNode> buckets[kGlyphBuckets];

    GlyphNode *find(int32_t codepoint, int pixel_size) {
        for (GlyphNode &node : buckets[glyph_bucket(codepoint, pixel_size)]) {
            if (node.codepoint == codepoint && node.pixel_size == pixel_size) return &node;
        }
        return nullptr;
    }

    // With ascent 1800 and descent -600 (2400 units), pixel size 24 gives a scale of 0.01.
    // fontatlas_new guarantees that the denominator is positive.
    float scale_for(float pixel_size) const { return pixel_size / (ascender - descender); }

    bool rasterise(int32_t codepoint, int pixel_size, PendingGlyph &out) const;
    bool add_page();
    void store(int pixel_size, PendingGlyph &pending);
};

// Returns false only when the font has no glyph for the code point. Empty glyphs (width or height
// 0) and glyphs too big for a page get metrics but no pixels.
bool fontatlas::rasterise(int32_t codepoint, int pixel_size, PendingGlyph &out) const {
    const int index = stbtt_FindGlyphIndex(&info, codepoint);
    if (index == 0) return false;
    const float scale = scale_for(static_cast<float>(pixel_size));
    fontatlas_glyph &g = out.glyph;
    // Reset so that fields not set here, such as the texture, start at zero.
    g = fontatlas_glyph{};
    stbtt_GetGlyphBitmapBox(&info, index, scale, scale, &g.x0, &g.y0, &g.x1, &g.y1);
    g.width = g.x1 - g.x0;
    g.height = g.y1 - g.y0;
    int advance = 0, lsb = 0;
    stbtt_GetGlyphHMetrics(&info, index, &advance, &lsb);
    g.advance = scale * static_cast<float>(advance);
    g.left_side_bearing = scale * static_cast<float>(lsb);
    out.codepoint = codepoint;
    out.pixels.clear();
    // A glyph whose cell fits no page is never drawn; rasterising it anyway would cost
    // width * height bytes twice over (gigabytes for a label of a huge size).
    const bool fits_a_page = g.width + 2 <= page_width && g.height + 2 <= page_height;
    if (g.width > 0 && g.height > 0 && fits_a_page) {
        std::vector<unsigned char> coverage(static_cast<size_t>(g.width) * g.height);
        stbtt_MakeGlyphBitmap(&info, coverage.data(), g.width, g.height, g.width, scale, scale,
                              index);
        out.pixels.resize(coverage.size());
        for (size_t i = 0; i < coverage.size(); ++i) {
            // Coverage becomes alpha over white: coverage 0x80 gives 0x80FFFFFF.
            out.pixels[i] = (static_cast<uint32_t>(coverage[i]) << 24) | 0xFFFFFFu;
        }
    }
    return true;
}

// Fails when there is no renderer or when creating or clearing the texture fails; TexturePtr then
// destroys any texture already made.
bool fontatlas::add_page() {
    if (!renderer) return false;
    TexturePtr texture(SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888,
                                         SDL_TEXTUREACCESS_STATIC, page_width, page_height));
    if (!texture) return false;
    SDL_SetTextureBlendMode(texture.get(), SDL_BLENDMODE_BLEND);
    // A static texture starts with undefined contents; the one-pixel gutters around each
    // glyph must be transparent or neighbouring glyphs bleed into each other.
    std::vector<uint32_t> clear(static_cast<size_t>(page_width) * page_height, 0);
    // The pitch is page_width * 4 bytes, since each ARGB8888 pixel takes 4 bytes.
    if (SDL_UpdateTexture(texture.get(), nullptr, clear.data(), page_width * 4) != 0) {
        return false;
    }
    pages.push_back(Page{std::move(texture), velmora::Skyline(page_width, page_height)});
    return true;
}

// Tries pages newest first. If none has room, it adds a page and tries again, so at most two
// passes run. A 10x12 glyph needs a 12x14 cell; placed at (100,40), it is drawn at (101,41).
void fontatlas::store(int pixel_size, PendingGlyph &pending) {
    fontatlas_glyph g = pending.glyph;
    const int cell_w = g.width + 2, cell_h = g.height + 2;
    if (cell_w <= page_width && cell_h <= page_height) {
        for (int attempt = 0; attempt < 2 && !g.texture; ++attempt) {
            for (auto page = pages.rbegin(); page != pages.rend(); ++page) {
                const auto spot = page->skyline.insert(cell_w, cell_h);
                if (!spot) continue;
                g.texture = page->texture.get();
                g.x = spot->x + 1;
                g.y = spot->y + 1;
                if (!pending.pixels.empty()) {
                    const SDL_Rect rect{g.x, g.y, g.width, g.height};
                    SDL_UpdateTexture(g.texture, &rect, pending.pixels.data(), g.width * 4);
                }
                break;
            }
            // When no page can be added, the glyph stays without a texture rather than looping.
            if (!g.texture && !add_page()) break;
        }
    }
    // A glyph that fits no page is still cached: it is never drawn but still advances.
    buckets[glyph_bucket(pending.codepoint, pixel_size)].push_front(
        GlyphNode{pixel_size, pending.codepoint, g});
}

// Every failure returns null with the SDL error set; the unique_ptr frees the partly built atlas.
extern "C" fontatlas *fontatlas_new(SDL_Renderer *renderer, const char *path) {
    if (!path) {
        SDL_SetError("Couldn't load '%s': %s", "(null)", "no path");
        return nullptr;
    }
    auto atlas = std::unique_ptr<fontatlas>(new (std::nothrow) fontatlas);
    if (!atlas) {
        SDL_OutOfMemory();
        return nullptr;
    }
    atlas->data = velmora::font_file_read(path);
    if (!atlas->data) return nullptr;  // the SDL error says why
    if (!table_directory_is_sound(*atlas->data) ||
        !stbtt_InitFont(&atlas->info, atlas->data->data(), 0)) {
        SDL_SetError("Font '%s' is bogus or corrupt", path);
        return nullptr;
    }
    int ascent = 0, descent = 0, line_gap = 0;
    stbtt_GetFontVMetrics(&atlas->info, &ascent, &descent, &line_gap);
    // scale_for divides by ascent - descent, so a font where it is zero or negative is rejected.
    if (ascent - descent <= 0) {
        SDL_SetError("Font '%s' is bogus or corrupt", path);
        return nullptr;
    }
    atlas->ascender = static_cast<float>(ascent);
    atlas->descender = static_cast<float>(descent);
    atlas->line_gap = static_cast<float>(line_gap);
    atlas->renderer = renderer;
    if (renderer) {
        SDL_RendererInfo info{};
        if (SDL_GetRendererInfo(renderer, &info) == 0) {
            // A maximum of 8192 gives 1024, 512 gives 512, and 0 (unreported) gives 1024.
            auto limit = [](int max) {
                return max <= 0 ? kMaxPageSize : std::min(max, kMaxPageSize);
            };
            atlas->page_width = limit(info.max_texture_width);
            atlas->page_height = limit(info.max_texture_height);
        }
    }
    return atlas.release();
}

extern "C" void fontatlas_delete(fontatlas *atlas) { delete atlas; }

// Size 0 gives 22, 1.5 gives 25, and -3 gives 16; NaN gives 0. Clamping to one past
// FONTATLAS_MAX_PIXEL_SIZE keeps the cast in int range while leaving the result outside the range
// that fontatlas_getglyph accepts.
extern "C" int fontatlas_label_pixel_size(double size_enum) {
    const double pixels = std::trunc(2.0 * size_enum) + 22.0;
    if (!(pixels == pixels)) return 0;
    const double limit = static_cast<double>(FONTATLAS_MAX_PIXEL_SIZE) + 1.0;
    return static_cast<int>(std::clamp(pixels, -limit, limit));
}

extern "C" float fontatlas_get_scale(const fontatlas *atlas, float pixel_size) {
    return atlas->scale_for(pixel_size);
}

extern "C" float fontatlas_get_ascent(const fontatlas *atlas, float scale) {
    return atlas->ascender * scale;
}

extern "C" float fontatlas_get_ascender(const fontatlas *atlas) { return atlas->ascender; }
extern "C" float fontatlas_get_descender(const fontatlas *atlas) { return atlas->descender; }
extern "C" float fontatlas_get_linegap(const fontatlas *atlas) { return atlas->line_gap; }

// A nonzero kern or GPOS table offset means the font carries kerning data.
extern "C" int fontatlas_has_kerning(const fontatlas *atlas) {
    return atlas->info.kern != 0 || atlas->info.gpos != 0;
}

extern "C" float fontatlas_get_kerningadvance(const fontatlas *atlas, int32_t codepoint1,
                                              int32_t codepoint2, float scale) {
    // A previous code point of 0, as at the start of a string, yields no kerning.
    if (codepoint1 <= 0 || codepoint2 <= 0 || !fontatlas_has_kerning(atlas)) return 0.0f;
    // stb_truetype only reads the tables; the const_cast does not lead to a write.
    auto *info = const_cast<stbtt_fontinfo *>(&atlas->info);
    return scale * static_cast<float>(stbtt_GetCodepointKernAdvance(info, codepoint1, codepoint2));
}

extern "C" int fontatlas_has_glyph(const fontatlas *atlas, int32_t codepoint) {
    return codepoint > 0 && stbtt_FindGlyphIndex(&atlas->info, codepoint) != 0;
}

// A cached advance was scaled with scale_for(pixel_size) and is returned as is. Otherwise the
// advance is computed with the caller's scale and not cached.
extern "C" float fontatlas_get_advance(fontatlas *atlas, int32_t codepoint, int pixel_size,
                                       float scale) {
    if (codepoint <= 0) return 0.0f;
    if (const GlyphNode *node = atlas->find(codepoint, pixel_size)) return node->glyph.advance;
    const int index = stbtt_FindGlyphIndex(&atlas->info, codepoint);
    if (index == 0) return 0.0f;
    int advance = 0, lsb = 0;
    stbtt_GetGlyphHMetrics(&atlas->info, index, &advance, &lsb);
    return scale * static_cast<float>(advance);
}

// Skips code points that are invalid, already cached, or repeated within the same call. Code
// points the font lacks are not cached, so each later request looks them up again.
extern "C" void fontatlas_cacheglyphs(fontatlas *atlas, int pixel_size, const int32_t *codepoints,
                                      int count) {
    if (!atlas || !codepoints || pixel_size <= 0 || pixel_size > FONTATLAS_MAX_PIXEL_SIZE) return;
    try {
        std::vector<PendingGlyph> pending;
        for (int i = 0; i < count; ++i) {
            const int32_t cp = codepoints[i];
            // This check only covers glyphs cached by earlier calls.
            if (cp <= 0 || atlas->find(cp, pixel_size)) continue;
            // This catches duplicates within this batch, which are not in the cache yet.
            const bool listed =
                std::any_of(pending.begin(), pending.end(),
                            [cp](const PendingGlyph &p) { return p.codepoint == cp; });
            if (listed) continue;
            PendingGlyph glyph;
            if (atlas->rasterise(cp, pixel_size, glyph)) pending.push_back(std::move(glyph));
        }
        // Tallest first, then widest: the skyline stays flatter and packs tighter.
        std::stable_sort(pending.begin(), pending.end(),
                         [](const PendingGlyph &a, const PendingGlyph &b) {
                             if (a.glyph.height != b.glyph.height)
                                 return a.glyph.height > b.glyph.height;
                             return a.glyph.width > b.glyph.width;
                         });
        // Each glyph is stored even when it gets no page, so its advance is still cached.
        for (PendingGlyph &glyph : pending) atlas->store(pixel_size, glyph);
    } catch (const std::bad_alloc &) {
        // Glyphs stored before the failure stay cached.
        SDL_OutOfMemory();  // the glyphs not stored yet stay uncached
    }
}

// The returned pointer stays valid while the atlas lives, because forward_list nodes are never
// moved and no entry is removed.
extern "C" const fontatlas_glyph *fontatlas_getglyph(fontatlas *atlas, int32_t codepoint,
                                                     int pixel_size) {
    if (!atlas || codepoint <= 0 || pixel_size <= 0 || pixel_size > FONTATLAS_MAX_PIXEL_SIZE)
        return nullptr;
    GlyphNode *node = atlas->find(codepoint, pixel_size);
    if (!node) {
        fontatlas_cacheglyphs(atlas, pixel_size, &codepoint, 1);
        node = atlas->find(codepoint, pixel_size);
    }
    return node ? &node->glyph : nullptr;
}

extern "C" void fontatlas_calcstringrect(fontatlas *atlas, const char *text, int pixel_size,
                                         float *out_width, float *out_height) {
    // The height is one line, ascender - descender + line_gap scaled, whatever the text.
    const float scale = atlas->scale_for(static_cast<float>(pixel_size));
    if (out_height) *out_height = scale * (atlas->ascender - atlas->descender + atlas->line_gap);
    if (!out_width) return;
    float width = 0.0f;
    int32_t previous = 0;
    const char *p = text ? text : "";
    for (int32_t cp = utf8codepoint(&p); cp != 0; cp = utf8codepoint(&p)) {
        // A code point without a glyph is not drawn, so it takes no room either.
        if (!fontatlas_has_glyph(atlas, cp)) continue;
        // Advances are truncated but kerning is not. With scale 0.01, an advance of 1234 units
        // adds 12.
        width += std::trunc(fontatlas_get_advance(atlas, cp, pixel_size, scale));
        width += fontatlas_get_kerningadvance(atlas, previous, cp, scale);
        // Skipped code points do not become the previous one, so kerning pairs the glyphs that are
        // actually drawn.
        previous = cp;
    }
    *out_width = width;
}

extern "C" int fontatlas_page_count(const fontatlas *atlas) {
    return static_cast<int>(atlas->pages.size());
}

// --- the font cache ----------------------------------------------------------------------

namespace {

struct FontEntry {
    std::string path;
    fontatlas *atlas;  // null when loading failed; the failure is remembered
};

}  // namespace

// The map owns every atlas stored in it and deletes each one when it is destroyed.
struct font_map {
    std::forward_list<FontEntry> buckets[kFontBuckets];
    ~font_map() {
        for (auto &bucket : buckets) {
            for (FontEntry &entry : bucket) fontatlas_delete(entry.atlas);
        }
    }
};

extern "C" font_map *font_map_allocate(void) {
    auto *map = new (std::nothrow) font_map;
    if (!map) SDL_OutOfMemory();
    return map;
}

extern "C" void font_map_delete(font_map *map) { delete map; }

namespace {

// The cached atlas for a path (null when its load failed), loading it on first use.
fontatlas *find_or_load(font_map *map, SDL_Renderer *renderer, const char *path, bool *failed_now) {
    *failed_now = false;
    // Hashing only picks the bucket; entries match on the full path.
    auto &bucket = map->buckets[velmora::name_hash(path) % kFontBuckets];
    for (FontEntry &entry : bucket) {
        // A remembered failure returns null without retrying and leaves failed_now false.
        if (entry.path == path) return entry.atlas;
    }
    // A failed load is stored too, as a null atlas.
    fontatlas *atlas = fontatlas_new(renderer, path);
    try {
        bucket.push_front(FontEntry{path, atlas});
    } catch (const std::bad_alloc &) {
        fontatlas_delete(atlas);
        return nullptr;
    }
    *failed_now = atlas == nullptr;
    return atlas;
}

}  // namespace

extern "C" fontatlas *font_map_lookup(font_map *map, SDL_Renderer *renderer, const char *path,
                                      fontatlas *fallback) {
    // The fallback also answers when the path's load failed.
    if (!map || !path) return fallback;
    bool failed_now = false;
    fontatlas *atlas = find_or_load(map, renderer, path, &failed_now);
    return atlas ? atlas : fallback;
}

extern "C" fontatlas *lookup_font(render_context *context, const char *path) {
    if (!context) return nullptr;
    if (!context->font_map || !path) return context->default_font;
    bool failed_now = false;
    fontatlas *atlas = find_or_load(context->font_map, context->renderer, path, &failed_now);
    // failed_now is true only on the call that first tried the path.
    if (failed_now) {
        // Logged once: the failure is remembered and the path is never tried again.
        log_warn("Render", "%s; labels in it use the default font", SDL_GetError());
    }
    return atlas ? atlas : context->default_font;
}
