/*
 * Draws a label by walking the code points that have glyphs, measuring the text first when it is
 * centred or right-aligned, then copying each glyph's bitmap from its atlas page to the renderer
 * at the pen position. Measuring and drawing share one walk, for_each_glyph_codepoint, so the
 * measured width and the drawn advances see the same code points and the same kerning pairs. While
 * drawing, SDL's logical size is dropped and the clip is set to the viewport in output pixels.
 */
#include "render/text/label_draw.h"

#include <algorithm>
#include <cmath>

#include "render/text/font_atlas.h"
#include "render/text/utf8.h"

namespace {

// Walks the code points that have glyphs, pairing each with the next one (for kerning).
template <typename Visit>
void for_each_glyph_codepoint(const fontatlas *font, const char *text, Visit visit) {
    // Skips code points the font has no glyph for, so kerning pairs adjacent drawn glyphs; returns
    // 0 once the terminator is reached.
    auto next_with_glyph = [font](const char **p) -> int32_t {
        for (int32_t cp = utf8codepoint(p); cp != 0; cp = utf8codepoint(p)) {
            if (fontatlas_has_glyph(font, cp)) return cp;
        }
        return 0;
    };
    const char *p = text;
    int32_t current = next_with_glyph(&p);
    // Each code point is visited with its successor, and the last one is paired with 0.
    while (current != 0) {
        const int32_t next = next_with_glyph(&p);
        visit(current, next);
        current = next;
    }
}

// Truncation toward zero that saturates at 2^30 pixels: a label far off the canvas (or a
// NaN) must make neither the conversion nor the glyph offsets added to it overflow.
int truncate_to_int(float v) {
    constexpr float kFarthest = 1 << 30;
    // NaN is the only value not equal to itself; it maps to 0 because std::clamp would pass it
    // through unchanged.
    if (!(v == v)) return 0;
    return static_cast<int>(std::clamp(v, -kFarthest, kFarthest));
}

}  // namespace

extern "C" float label_text_width(fontatlas *font, const char *text, int pixel_size,
                                  float kerning_scale) {
    // Nothing to measure gives 0 rather than calling the atlas with a null font or a size it
    // cannot scale to.
    if (!font || !text || pixel_size <= 0) return 0.0f;
    const float scale = fontatlas_get_scale(font, static_cast<float>(pixel_size));
    const bool kerning = fontatlas_has_kerning(font);
    float width = 0.0f;
    for_each_glyph_codepoint(font, text, [&](int32_t cp, int32_t next) {
        width += fontatlas_get_advance(font, cp, pixel_size, scale);
        // Kerning is scaled by kerning_scale, not by the glyph scale; render_draw_label passes its
        // font-unit-to-nominal-pixel factor k.
        if (kerning) width += fontatlas_get_kerningadvance(font, cp, next, kerning_scale);
    });
    return width;
}

extern "C" void render_draw_label(render_context *context, const label_draw_args *label) {
    if (!context || !label || !label->text || !context->renderer) return;
    fontatlas *font = lookup_font(context, label->font_path);
    if (!font) return;
    SDL_Renderer *renderer = context->renderer;

    const float S = context->render_scale;
    const float ascender = fontatlas_get_ascender(font);
    const int nominal_size = fontatlas_label_pixel_size(label->size_enum);
    // k maps font units to nominal pixels over the hhea ascender-to-descender span: size_enum 5
    // gives 2 * 5 + 22 = 32 px, and with ascender 800 and descender -200, k = 32 / 1000 = 0.032.
    const float k = static_cast<float>(nominal_size) / (ascender - fontatlas_get_descender(font));
    float X = label->anchor_x;
    const float Y = label->anchor_y;

    // Width is measured in label pixels at the nominal size and scaled by S; right alignment moves
    // the anchor left by the whole width and centre by half, so a 100 px wide label at S = 2
    // starts 200 or 100 output pixels further left.
    if (label->alignment == 1 || label->alignment == 2) {
        const float width = label_text_width(font, label->text, nominal_size, k);
        X -= label->alignment == 2 ? width * S : width * S / 2.0f;
    }

    // Glyphs are drawn in output pixels, outside SDL's logical scaling, so that they are
    // rasterised at the size they appear rather than scaled afterwards.
    float sx = 1.0f, sy = 1.0f;
    SDL_Rect viewport{};
    // Scale and viewport are read first, while the logical mapping is still in effect.
    SDL_RenderGetScale(renderer, &sx, &sy);
    SDL_RenderGetViewport(renderer, &viewport);
    SDL_RenderSetLogicalSize(renderer, 0, 0);
    // The viewport converted to output pixels becomes the clip rectangle, so glyphs stay inside
    // the letterboxed area once logical scaling is off.
    const SDL_Rect clip{truncate_to_int(viewport.x * sx), truncate_to_int(viewport.y * sy),
                        truncate_to_int(viewport.w * sx), truncate_to_int(viewport.h * sy)};
    SDL_RenderSetClipRect(renderer, &clip);

    // Glyphs are rasterised at the output size: nominal 32 with sy 1.5 and S 2 gives trunc(48) * 2
    // = 96 px.
    const float output_size = std::trunc(sy * static_cast<float>(nominal_size)) * S;
    constexpr float kLargest = static_cast<float>(FONTATLAS_MAX_PIXEL_SIZE);
    // Sizes above the cache limit become one past it, and non-positive or NaN sizes become 0
    // (which draws nothing), so the float never reaches an int conversion it could overflow.
    const int glyph_size = output_size > kLargest ? FONTATLAS_MAX_PIXEL_SIZE + 1
                           : output_size > 0      ? static_cast<int>(output_size)
                                                  : 0;
    if (glyph_size > 0) {
        float line_height = 0.0f;
        // An empty string measures only the line height at the glyph size.
        fontatlas_calcstringrect(font, "", glyph_size, nullptr, &line_height);
        const int h = truncate_to_int(line_height);
        int shift = 0;
        // Bottom alignment raises the text by a whole line height and centre by half (h 37 gives
        // -18); top (2) leaves it unshifted.
        if (label->vertical_alignment == 0)
            shift = -h;
        else if (label->vertical_alignment == 1)
            shift = -(h / 2);

        // The baseline sits the truncated scaled ascender below the anchor, converted to output
        // pixels and offset into the viewport: with k * ascender 25.6, S 2, Y 10 and sy 1 it lies
        // at 10 + 50, plus viewport.y and the shift.
        const float baseline =
            (Y + S * std::trunc(k * ascender)) * sy + viewport.y * sy + static_cast<float>(shift);
        float pen = X * sx + viewport.x * sx;
        const bool kerning = fontatlas_has_kerning(font);
        for_each_glyph_codepoint(font, label->text, [&](int32_t cp, int32_t next) {
            const fontatlas_glyph *glyph = fontatlas_getglyph(font, cp, glyph_size);
            // Without a glyph nothing is drawn and the pen stays where it is.
            if (!glyph) return;
            // A glyph that fits no page or has an empty bitmap still advances the pen below.
            if (glyph->texture && glyph->width > 0 && glyph->height > 0) {
                SDL_SetTextureColorMod(glyph->texture, label->r, label->g, label->b);
                SDL_SetTextureAlphaMod(glyph->texture, label->a);
                SDL_SetTextureBlendMode(glyph->texture, label->blend);
                const SDL_Rect src{glyph->x, glyph->y, glyph->width, glyph->height};
                // The pen is truncated before the glyph's offsets are added, so positions stay
                // integral while the float pen keeps fractional advances.
                const SDL_Rect dst{truncate_to_int(pen) + glyph->x0,
                                   truncate_to_int(baseline) + glyph->y0, glyph->width,
                                   glyph->height};
                SDL_RenderCopy(renderer, glyph->texture, &src, &dst);
            }
            pen += glyph->advance;
            // Kerning uses k, the same factor this function passes to label_text_width, so drawn
            // and measured widths agree.
            if (kerning) pen += fontatlas_get_kerningadvance(font, cp, next, k);
        });
    }

    // Logical size and clipping are restored only for a window pass, using the context's output
    // size.
    if (label->target_is_window) {
        SDL_RenderSetClipRect(renderer, nullptr);
        SDL_RenderSetLogicalSize(renderer, context->output_width, context->output_height);
    }
}
