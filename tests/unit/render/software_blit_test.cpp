/*
 * Checks velmora's software blit against SDL's. software_blit_blended must leave every byte of an
 * RGB888 or ARGB8888 target as SDL_BlitSurface leaves it in blend mode, for random ABGR8888 images
 * and for source rectangles and positions inside, across and outside the image and the target.
 * image_cut_out sorts each image, and its answer chooses which of the blit's ways is taken. A
 * second test gives rectangles at the ends of the int range and expects no byte to change. It also
 * expects software_blit_supports to refuse other formats and null.
 */
#include "render/software_blit.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <random>
#include <vector>

#include "render/texture/image.h"

namespace {

struct SurfaceDeleter {
    void operator()(SDL_Surface *surface) const { SDL_FreeSurface(surface); }
};
using SurfacePtr = std::unique_ptr<SDL_Surface, SurfaceDeleter>;

// Image alphas as sprites have them: mostly clear or opaque, some edges in between, or
// (cut_out) only clear and opaque pixels, as in pixel art.
uint32_t random_image_pixel(std::mt19937 &random, bool cut_out) {
    const uint32_t colour = random() & 0xffffffu;
    // Cut-out images only draw alpha 0 or 255. Otherwise half the pixels take a random alpha,
    // which can itself be 0 or 255.
    switch (random() % (cut_out ? 2 : 4)) {
        case 0:
            return colour;
        case 1:
            return colour | 0xff000000u;
        default:
            return colour | ((random() % 256) << 24);
    }
}

SurfacePtr random_target(std::mt19937 &random, Uint32 format, int w, int h) {
    SurfacePtr surface(SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, format));
    if (!surface) return surface;
    for (int y = 0; y < h; ++y) {
        // Rows are addressed through the pitch, which may exceed w * 4.
        auto *row = reinterpret_cast<uint32_t *>(static_cast<uint8_t *>(surface->pixels) +
                                                 y * surface->pitch);
        for (int x = 0; x < w; ++x) row[x] = random();  // the unused byte too
    }
    return surface;
}

// Random images over random targets, the rectangles anywhere in, across and outside both:
// every byte of the target as SDL_BlitSurface leaves it.
TEST(SoftwareBlit, SameBytesAsSdlsOwnBlit) {
    // A fixed seed makes any failing round repeat.
    std::mt19937 random(20261213);
    for (const Uint32 format : {SDL_PIXELFORMAT_RGB888, SDL_PIXELFORMAT_ARGB8888}) {
        int differing = 0;
        for (int round = 0; round < 400; ++round) {
            const int iw = 1 + random() % 40, ih = 1 + random() % 40;
            std::vector<uint32_t> image(size_t(iw) * ih);
            const bool cut_out = round % 3 == 1;
            for (uint32_t &pixel : image) pixel = random_image_pixel(random, cut_out);
            // Returns values from -size - 10 to size + 9. For size 64, random() % 148 is 0 .. 147,
            // and subtracting 74 gives -74 .. 73.
            const auto around = [&random](int size) {
                return int(random() % (2 * size + 20)) - size - 10;
            };
            // Source sizes run up to 11 past the image, and zero sizes occur, so parts can be
            // empty or reach beyond the image.
            SDL_Rect source{around(iw) / 2, around(ih) / 2, int(random() % (iw + 12)),
                            int(random() % (ih + 12))};
            // Every fifth round blits the whole image.
            if (round % 5 == 0) source = SDL_Rect{0, 0, iw, ih};
            const int x = around(64), y = around(48);

            SurfacePtr expected = random_target(random, format, 64, 48);
            ASSERT_TRUE(expected) << SDL_GetError();
            // Both targets start byte-identical, the unused byte included.
            SurfacePtr actual(SDL_DuplicateSurface(expected.get()));
            // The surface wraps the image vector's memory without copying it. It is freed in the
            // same iteration, before image goes.
            SurfacePtr sdl_image(SDL_CreateRGBSurfaceWithFormatFrom(
                image.data(), iw, ih, 32, iw * 4, SDL_PIXELFORMAT_ABGR8888));
            ASSERT_TRUE(actual && sdl_image) << SDL_GetError();
            SDL_SetSurfaceBlendMode(sdl_image.get(), SDL_BLENDMODE_BLEND);
            // SDL_BlitSurface ignores the destination's w and h and writes the clipped rectangle
            // back, so a fresh rectangle is made each round.
            SDL_Rect where{x, y, 0, 0};
            SDL_Rect part = source;
            SDL_BlitSurface(sdl_image.get(), &part, expected.get(), &where);

            ASSERT_TRUE(velmora::software_blit_supports(actual.get()));
            // Cut-out images take their own way, the others the blending one.
            const bool found_cut_out = velmora::image_cut_out(image.data(), image.size());
            if (cut_out) EXPECT_TRUE(found_cut_out);
            velmora::software_blit_blended(image.data(), iw, ih, found_cut_out, source,
                                           actual.get(), x, y);
            // The comparison covers every row to the full pitch. All differing rounds are counted,
            // but only the first three are reported.
            if (std::memcmp(expected->pixels, actual->pixels, size_t(actual->pitch) * 48) != 0 &&
                ++differing <= 3)
                ADD_FAILURE() << SDL_GetPixelFormatName(format) << ": " << iw << "x" << ih
                              << " image, part " << source.x << "," << source.y << " " << source.w
                              << "x" << source.h << " at " << x << "," << y;
        }
        EXPECT_EQ(differing, 0) << SDL_GetPixelFormatName(format);
    }
}

// Rectangles at the ends of the int range cannot overflow into a draw; surfaces of other
// formats are refused (SDL's blit to them computes differently).
TEST(SoftwareBlit, ExtremeRectanglesDrawNothingAndOtherFormatsAreRefused) {
    SurfacePtr target(SDL_CreateRGBSurfaceWithFormat(0, 8, 8, 32, SDL_PIXELFORMAT_RGB888));
    ASSERT_TRUE(target);
    // A fill of 0x5a makes any written byte show.
    SDL_memset(target->pixels, 0x5a, size_t(target->pitch) * 8);
    const std::vector<uint32_t> image(16, 0xff00ff00u);
    // Each case puts a position, a size or the destination at INT_MAX or INT_MIN, where adding a
    // size to a position would overflow. The last case has a negative width.
    const struct {
        SDL_Rect source;
        int x, y;
    } cases[] = {
        {{INT_MAX, 0, 4, 4}, 0, 0},         {{0, 0, INT_MAX, INT_MAX}, INT_MIN, INT_MIN},
        {{INT_MIN, INT_MIN, 4, 4}, 0, 0},   {{0, 0, 4, 4}, INT_MAX, INT_MAX},
        {{-3, -3, INT_MAX, 2}, INT_MIN, 0}, {{0, 0, -4, 4}, 0, 0},
    };
    // Both the cut-out and the blending way get every case.
    for (const bool cut_out : {false, true})
        for (const auto &c : cases)
            velmora::software_blit_blended(image.data(), 4, 4, cut_out, c.source, target.get(), c.x,
                                           c.y);
    for (int k = 0; k < target->pitch * 8; ++k)
        ASSERT_EQ(static_cast<uint8_t *>(target->pixels)[k], 0x5a) << "byte " << k;

    for (const Uint32 format :
         {SDL_PIXELFORMAT_ABGR8888, SDL_PIXELFORMAT_BGR888, SDL_PIXELFORMAT_RGB565}) {
        SurfacePtr other(SDL_CreateRGBSurfaceWithFormat(0, 4, 4, 32, format));
        ASSERT_TRUE(other);
        EXPECT_FALSE(velmora::software_blit_supports(other.get()))
            << SDL_GetPixelFormatName(format);
    }
    // A null surface is refused too.
    EXPECT_FALSE(velmora::software_blit_supports(nullptr));
}

}  // namespace
