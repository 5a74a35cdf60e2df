/*
 * Decodes images with stb_image reading through PhysicsFS callbacks, reports failures through a
 * per-thread message, tests whether pixels use only fully transparent or fully opaque alpha, and
 * encodes RGBA pixels as PNG with lodepng, optionally rescaled by SDL. load_image returns
 * 4-channel pixels that free_image releases; load_image_only_dimensions reads only the header;
 * load_image_error gives the reason for the calling thread's last failure.
 */
#include "render/texture/image.h"

#include <SDL.h>
#include <lodepng.h>
#include <physfs.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

// Both sides of a decoded image are capped so that a forged header cannot make the
// decoder ask for gigabytes; no texture the renderer could create is larger than this.
#define STBI_MAX_DIMENSIONS 16384
#define STB_IMAGE_IMPLEMENTATION
#define STBI_NO_STDIO
#define STBI_FAILURE_USERMSG
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-but-set-variable"
#include <stb_image.h>
#pragma GCC diagnostic pop

namespace {

// stb_image reads straight from the PhysicsFS file, so only the bytes it needs are read
// (the header alone for load_image_only_dimensions).
int physfs_read(void *user, char *data, int size) {
    const PHYSFS_sint64 n =
        PHYSFS_readBytes(static_cast<PHYSFS_File *>(user), data, static_cast<PHYSFS_uint64>(size));
    // A read error is reported to stb_image as zero bytes, which it takes as the end of data.
    return n < 0 ? 0 : static_cast<int>(n);
}

void physfs_skip(void *user, int n) {
    auto *file = static_cast<PHYSFS_File *>(user);
    const PHYSFS_sint64 pos = PHYSFS_tell(file);
    // stb_image may skip by a negative count to give bytes back, so the new position is computed
    // from the current one.
    if (pos >= 0) PHYSFS_seek(file, static_cast<PHYSFS_uint64>(pos + n));
}

int physfs_eof(void *user) { return PHYSFS_eof(static_cast<PHYSFS_File *>(user)); }

const stbi_io_callbacks kPhysfsCallbacks = {physfs_read, physfs_skip, physfs_eof};

// Thread-local, so a failure on one thread does not overwrite the message another thread is about
// to read.
thread_local const char *last_error = "no error";

class PhysfsFile {
  public:
    // A null path leaves the handle null, which callers report as file not found.
    explicit PhysfsFile(const char *path) : file_(path ? PHYSFS_openRead(path) : nullptr) {}
    ~PhysfsFile() {
        if (file_) PHYSFS_close(file_);
    }
    PhysfsFile(const PhysfsFile &) = delete;
    PhysfsFile &operator=(const PhysfsFile &) = delete;
    PHYSFS_File *get() const { return file_; }

  private:
    PHYSFS_File *file_;
};

struct SurfaceDeleter {
    void operator()(SDL_Surface *s) const { SDL_FreeSurface(s); }
};
using SurfacePtr = std::unique_ptr<SDL_Surface, SurfaceDeleter>;

}  // namespace

extern "C" unsigned char *load_image(const char *path, int *out_width, int *out_height) {
    PhysfsFile file(path);
    if (!file.get()) {
        last_error = "file not found";
        return nullptr;
    }
    int w = 0, h = 0, channels = 0;
    // Asking for 8 bits per channel makes stb_image keep the high byte of 16-bit samples.
    unsigned char *pixels =
        stbi_load_from_callbacks(&kPhysfsCallbacks, file.get(), &w, &h, &channels, 4);
    // The reason is read right away, so it belongs to this call's failure.
    if (!pixels) {
        last_error = stbi_failure_reason();
        return nullptr;
    }
    // Outputs are written only on success and may be null.
    if (out_width) *out_width = w;
    if (out_height) *out_height = h;
    return pixels;
}

extern "C" int load_image_only_dimensions(const char *path, int *out_width, int *out_height) {
    PhysfsFile file(path);
    if (!file.get()) {
        last_error = "file not found";
        return 0;
    }
    int w = 0, h = 0, channels = 0;
    if (!stbi_info_from_callbacks(&kPhysfsCallbacks, file.get(), &w, &h, &channels)) {
        last_error = stbi_failure_reason();
        return 0;
    }
    // A header reporting an empty side counts as failure, without setting a message.
    if (w <= 0 || h <= 0) return 0;
    if (out_width) *out_width = w;
    if (out_height) *out_height = h;
    return 1;
}

extern "C" const char *load_image_error(void) { return last_error; }

extern "C" void free_image(void *pixels) { stbi_image_free(pixels); }

// True when each pixel's top byte, taken as alpha, is 0 or 255; an empty array also gives true,
// and a null one gives false.
bool velmora::image_cut_out(const uint32_t *pixels, size_t count) {
    if (!pixels) return false;
    for (size_t k = 0; k < count; ++k) {
        const uint32_t alpha = pixels[k] >> 24;
        if (alpha != 0 && alpha != 255) return false;
    }
    return true;
}

extern "C" void *encode_png(const void *pixels, int width, int height, int target_width,
                            int target_height, size_t *out_size) {
    if (!pixels || width <= 0 || height <= 0) return nullptr;
    // The source surface wraps the caller's pixels without copying them, with rows of width * 4
    // bytes.
    SurfacePtr source(SDL_CreateRGBSurfaceWithFormatFrom(const_cast<void *>(pixels), width, height,
                                                         32, width * 4, SDL_PIXELFORMAT_ABGR8888));
    if (!source) return nullptr;

    SurfacePtr scaled;
    const SDL_Surface *image = source.get();
    if (target_width != width && target_height != height && target_width > 0 && target_height > 0) {
        scaled.reset(SDL_CreateRGBSurfaceWithFormat(0, target_width, target_height, 32,
                                                    SDL_PIXELFORMAT_ABGR8888));
        if (!scaled) return nullptr;
        // Copy the pixels as they are, alpha included, rather than blending them.
        SDL_SetSurfaceBlendMode(source.get(), SDL_BLENDMODE_NONE);
        if (SDL_BlitScaled(source.get(), nullptr, scaled.get(), nullptr) != 0) return nullptr;
        image = scaled.get();
    }

    // lodepng wants rows packed without padding.
    const int w = image->w, h = image->h;
    // Rows are copied at the surface's pitch, which a scaled SDL surface may pad; the unscaled
    // source already has a pitch of width * 4.
    std::vector<unsigned char> packed(static_cast<size_t>(w) * h * 4);
    for (int row = 0; row < h; ++row) {
        std::memcpy(&packed[static_cast<size_t>(row) * w * 4],
                    static_cast<const unsigned char *>(image->pixels) + row * image->pitch,
                    static_cast<size_t>(w) * 4);
    }

    unsigned char *png = nullptr;
    size_t png_size = 0;
    if (lodepng_encode32(&png, &png_size, packed.data(), static_cast<unsigned>(w),
                         static_cast<unsigned>(h)) != 0) {
        // lodepng allocates with the C library's malloc, so its buffer is freed with free on both
        // paths.
        std::free(png);
        return nullptr;
    }
    // Callers release with the SDL allocator, which need not be the C library's.
    void *result = SDL_malloc(png_size);
    // When SDL_malloc fails, the function returns null and leaves out_size unset.
    if (result) {
        std::memcpy(result, png, png_size);
        if (out_size) *out_size = png_size;
    }
    std::free(png);
    return result;
}
