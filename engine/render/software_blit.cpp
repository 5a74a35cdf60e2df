#include "render/software_blit.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define VELMORA_BLIT_AVX2 1
#endif

namespace velmora {
namespace {

// One pixel: the image's ABGR word (bytes R, G, B, A) over the target's ARGB word. The
// red and blue fields are blended side by side in one word, green in another, each
// channel moving by (source - target) * alpha / 256 rounded down; the target's alpha byte
// becomes alpha + target alpha * (255 - alpha) / 256. This is SDL's arithmetic, kept as it
// is so that both ways of drawing a sprite give the same pixels.
inline void blend_pixel(uint32_t source, uint32_t *target) {
    const uint32_t alpha = source >> 24;
    if (alpha == 0) return;
    uint32_t red_blue = source & 0xff00ffu;
    red_blue = (red_blue >> 16) | (red_blue << 16);
    const uint32_t green = source & 0xff00u;
    if (alpha == 255) {
        *target = 0xff000000u | green | red_blue;
        return;
    }
    const uint32_t below = *target;
    uint32_t blended_red_blue = below & 0xff00ffu;
    blended_red_blue =
        (blended_red_blue + ((red_blue - blended_red_blue) * alpha >> 8)) & 0xff00ffu;
    uint32_t blended_green = below & 0xff00u;
    blended_green = (blended_green + ((green - blended_green) * alpha >> 8)) & 0xff00u;
    const uint32_t blended_alpha = alpha + ((below >> 24) * (alpha ^ 0xffu) >> 8);
    *target = blended_red_blue | blended_green | (blended_alpha << 24);
}

void blend_row_one_by_one(const uint32_t *source, uint32_t *target, int count) {
    for (int k = 0; k < count; ++k) blend_pixel(source[k], target + k);
}

#if defined(__SSE2__)

// The image's words with red and blue swapped: ABGR to ARGB.
inline __m128i swap_red_blue(__m128i source) {
    const __m128i red_blue = _mm_and_si128(source, _mm_set1_epi32(0x00ff00ff));
    const __m128i swapped =
        _mm_or_si128(_mm_srli_epi32(red_blue, 16), _mm_slli_epi32(red_blue, 16));
    return _mm_or_si128(swapped, _mm_and_si128(source, _mm_set1_epi32(int(0xff00ff00u))));
}

// (source - target) * alpha / 256 rounded down, plus target, for eight 16-bit channels:
// the product needs 17 bits, so its low and high halves are taken apart and the middle
// 16 bits put together again.
inline __m128i blend_channels(__m128i source, __m128i target, __m128i alpha) {
    const __m128i difference = _mm_sub_epi16(source, target);
    const __m128i low = _mm_mullo_epi16(difference, alpha);
    const __m128i high = _mm_mulhi_epi16(difference, alpha);
    return _mm_add_epi16(target, _mm_or_si128(_mm_slli_epi16(high, 8), _mm_srli_epi16(low, 8)));
}

// Four pixels at once, the same arithmetic as blend_pixel.
inline __m128i blend_four(__m128i source, __m128i below) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i argb = swap_red_blue(source);
    const __m128i alpha = _mm_srli_epi32(source, 24);
    // Each pixel's alpha in all four of its 16-bit channels.
    const __m128i alpha_pairs = _mm_or_si128(alpha, _mm_slli_epi32(alpha, 16));
    const __m128i alpha_low = _mm_shuffle_epi32(alpha_pairs, _MM_SHUFFLE(1, 1, 0, 0));
    const __m128i alpha_high = _mm_shuffle_epi32(alpha_pairs, _MM_SHUFFLE(3, 3, 2, 2));
    const __m128i low =
        blend_channels(_mm_unpacklo_epi8(argb, zero), _mm_unpacklo_epi8(below, zero), alpha_low);
    const __m128i high =
        blend_channels(_mm_unpackhi_epi8(argb, zero), _mm_unpackhi_epi8(below, zero), alpha_high);
    const __m128i colour = _mm_and_si128(_mm_packus_epi16(low, high), _mm_set1_epi32(0x00ffffff));
    // Both factors fit in 8 bits, so the low 16-bit product is the whole product.
    const __m128i kept =
        _mm_mullo_epi16(_mm_srli_epi32(below, 24), _mm_xor_si128(alpha, _mm_set1_epi32(0xff)));
    const __m128i blended =
        _mm_or_si128(colour, _mm_slli_epi32(_mm_add_epi32(alpha, _mm_srli_epi32(kept, 8)), 24));
    const __m128i opaque = _mm_cmpeq_epi32(alpha, _mm_set1_epi32(0xff));
    const __m128i clear = _mm_cmpeq_epi32(alpha, zero);
    const __m128i drawn =
        _mm_or_si128(_mm_and_si128(opaque, _mm_or_si128(argb, _mm_set1_epi32(int(0xff000000u)))),
                     _mm_andnot_si128(opaque, blended));
    return _mm_or_si128(_mm_and_si128(clear, below), _mm_andnot_si128(clear, drawn));
}

void blend_row(const uint32_t *source, uint32_t *target, int count) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i full = _mm_set1_epi32(0xff);
    int k = 0;
    for (; k + 4 <= count; k += 4) {
        const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i *>(source + k));
        const __m128i alpha = _mm_srli_epi32(pixels, 24);
        // Sprites are mostly wholly clear or wholly opaque runs: those skip the arithmetic.
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(alpha, zero)) == 0xffff) continue;
        auto *out = reinterpret_cast<__m128i *>(target + k);
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(alpha, full)) == 0xffff) {
            _mm_storeu_si128(out, swap_red_blue(pixels));
            continue;
        }
        _mm_storeu_si128(out, blend_four(pixels, _mm_loadu_si128(out)));
    }
    blend_row_one_by_one(source + k, target + k, count - k);
}

// A row of an image whose pixels are all wholly clear or wholly opaque: opaque ones are
// copied, clear ones leave the target alone, and no pixel needs the arithmetic.
void copy_row_cut_out(const uint32_t *source, uint32_t *target, int count) {
    const __m128i zero = _mm_setzero_si128();
    int k = 0;
    for (; k + 4 <= count; k += 4) {
        const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i *>(source + k));
        const __m128i clear = _mm_cmpeq_epi32(_mm_srli_epi32(pixels, 24), zero);
        const int clear_bytes = _mm_movemask_epi8(clear);
        if (clear_bytes == 0xffff) continue;
        auto *out = reinterpret_cast<__m128i *>(target + k);
        const __m128i argb = swap_red_blue(pixels);
        if (clear_bytes == 0) {
            _mm_storeu_si128(out, argb);
            continue;
        }
        _mm_storeu_si128(out, _mm_or_si128(_mm_and_si128(clear, _mm_loadu_si128(out)),
                                           _mm_andnot_si128(clear, argb)));
    }
    blend_row_one_by_one(source + k, target + k, count - k);
}

#else

void blend_row(const uint32_t *source, uint32_t *target, int count) {
    blend_row_one_by_one(source, target, count);
}

void copy_row_cut_out(const uint32_t *source, uint32_t *target, int count) {
    blend_row_one_by_one(source, target, count);
}

#endif

#if defined(VELMORA_BLIT_AVX2)

// swap_red_blue for eight pixels.
__attribute__((target("avx2"))) inline __m256i swap_red_blue_wide(__m256i source) {
    const __m256i red_blue = _mm256_and_si256(source, _mm256_set1_epi32(0x00ff00ff));
    return _mm256_or_si256(
        _mm256_or_si256(_mm256_srli_epi32(red_blue, 16), _mm256_slli_epi32(red_blue, 16)),
        _mm256_and_si256(source, _mm256_set1_epi32(int(0xff00ff00u))));
}

// (source - target) * alpha / 256 rounded down, plus target, for sixteen 16-bit channels.
__attribute__((target("avx2"))) inline __m256i blend_channels_wide(__m256i source, __m256i target,
                                                                   __m256i alpha) {
    const __m256i difference = _mm256_sub_epi16(source, target);
    const __m256i low = _mm256_mullo_epi16(difference, alpha);
    const __m256i high = _mm256_mulhi_epi16(difference, alpha);
    return _mm256_add_epi16(target,
                            _mm256_or_si256(_mm256_slli_epi16(high, 8), _mm256_srli_epi16(low, 8)));
}

// Eight pixels at once where the processor has AVX2 (a 32 x 32 sprite in 0.45 us against
// 0.8 four at a time): the same arithmetic, the row's last few pixels by blend_row.
__attribute__((target("avx2"))) void blend_row_wide(const uint32_t *source, uint32_t *target,
                                                    int count) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i full = _mm256_set1_epi32(0xff);
    int k = 0;
    for (; k + 8 <= count; k += 8) {
        const __m256i pixels = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(source + k));
        const __m256i alpha = _mm256_srli_epi32(pixels, 24);
        const __m256i clear = _mm256_cmpeq_epi32(alpha, zero);
        if (_mm256_movemask_epi8(clear) == -1) continue;
        const __m256i argb = swap_red_blue_wide(pixels);
        auto *out = reinterpret_cast<__m256i *>(target + k);
        const __m256i opaque = _mm256_cmpeq_epi32(alpha, full);
        if (_mm256_movemask_epi8(opaque) == -1) {
            _mm256_storeu_si256(out, argb);
            continue;
        }
        const __m256i below = _mm256_loadu_si256(out);
        const __m256i alpha_pairs = _mm256_or_si256(alpha, _mm256_slli_epi32(alpha, 16));
        const __m256i low =
            blend_channels_wide(_mm256_unpacklo_epi8(argb, zero), _mm256_unpacklo_epi8(below, zero),
                                _mm256_shuffle_epi32(alpha_pairs, _MM_SHUFFLE(1, 1, 0, 0)));
        const __m256i high =
            blend_channels_wide(_mm256_unpackhi_epi8(argb, zero), _mm256_unpackhi_epi8(below, zero),
                                _mm256_shuffle_epi32(alpha_pairs, _MM_SHUFFLE(3, 3, 2, 2)));
        const __m256i colour =
            _mm256_and_si256(_mm256_packus_epi16(low, high), _mm256_set1_epi32(0x00ffffff));
        const __m256i kept =
            _mm256_mullo_epi16(_mm256_srli_epi32(below, 24), _mm256_xor_si256(alpha, full));
        const __m256i blended = _mm256_or_si256(
            colour, _mm256_slli_epi32(_mm256_add_epi32(alpha, _mm256_srli_epi32(kept, 8)), 24));
        const __m256i drawn = _mm256_blendv_epi8(
            blended, _mm256_or_si256(argb, _mm256_set1_epi32(int(0xff000000u))), opaque);
        _mm256_storeu_si256(out, _mm256_blendv_epi8(drawn, below, clear));
    }
    blend_row(source + k, target + k, count - k);
}

// copy_row_cut_out eight pixels at a time.
__attribute__((target("avx2"))) void copy_row_cut_out_wide(const uint32_t *source, uint32_t *target,
                                                           int count) {
    const __m256i zero = _mm256_setzero_si256();
    int k = 0;
    for (; k + 8 <= count; k += 8) {
        const __m256i pixels = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(source + k));
        const __m256i clear = _mm256_cmpeq_epi32(_mm256_srli_epi32(pixels, 24), zero);
        const int clear_bytes = _mm256_movemask_epi8(clear);
        if (clear_bytes == -1) continue;
        const __m256i argb = swap_red_blue_wide(pixels);
        auto *out = reinterpret_cast<__m256i *>(target + k);
        if (clear_bytes == 0) {
            _mm256_storeu_si256(out, argb);
            continue;
        }
        _mm256_storeu_si256(out, _mm256_blendv_epi8(argb, _mm256_loadu_si256(out), clear));
    }
    copy_row_cut_out(source + k, target + k, count - k);
}

#endif

using row_blender = void (*)(const uint32_t *, uint32_t *, int);

struct row_blenders {
    row_blender blended, cut_out;
};

row_blenders widest_row_blenders() {
#if defined(VELMORA_BLIT_AVX2)
    if (__builtin_cpu_supports("avx2")) return {blend_row_wide, copy_row_cut_out_wide};
#endif
    return {blend_row, copy_row_cut_out};
}

}  // namespace

bool software_blit_supports(const SDL_Surface *target) {
    if (!target || !target->format || !target->pixels) return false;
    const Uint32 format = target->format->format;
    return format == SDL_PIXELFORMAT_RGB888 || format == SDL_PIXELFORMAT_ARGB8888;
}

void software_blit_blended(const uint32_t *image, int image_w, int image_h, bool cut_out,
                           SDL_Rect source, SDL_Surface *target, int x, int y) {
    if (!image || !software_blit_supports(target)) return;
    // The clipping SDL_BlitSurface does: the source part to the image first (moving the
    // target corner with it), then the target rectangle to the target. In 64 bits, since
    // the rectangles may lie anywhere.
    int64_t sx = source.x, sy = source.y, w = source.w, h = source.h, tx = x, ty = y;
    if (sx < 0) {
        w += sx;
        tx -= sx;
        sx = 0;
    }
    w = std::min(w, int64_t{image_w} - sx);
    if (sy < 0) {
        h += sy;
        ty -= sy;
        sy = 0;
    }
    h = std::min(h, int64_t{image_h} - sy);
    if (tx < 0) {
        w += tx;
        sx -= tx;
        tx = 0;
    }
    w = std::min(w, int64_t{target->w} - tx);
    if (ty < 0) {
        h += ty;
        sy -= ty;
        ty = 0;
    }
    h = std::min(h, int64_t{target->h} - ty);
    if (w <= 0 || h <= 0) return;

    static const row_blenders blenders = widest_row_blenders();
    const row_blender blend = cut_out ? blenders.cut_out : blenders.blended;
    const uint32_t *from = image + sy * image_w + sx;
    auto *row = static_cast<uint8_t *>(target->pixels) + ty * target->pitch + tx * 4;
    for (int64_t line = 0; line < h; ++line) {
        blend(from, reinterpret_cast<uint32_t *>(row), static_cast<int>(w));
        from += image_w;
        row += target->pitch;
    }
}

}  // namespace velmora
