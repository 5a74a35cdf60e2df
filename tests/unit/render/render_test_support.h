#pragma once
// Helpers for render unit tests: a temporary folder mounted as the virtual file system's
// root, and a software renderer drawing into a surface whose pixels tests read back.
#include <SDL.h>
#include <gtest/gtest.h>
#include <physfs.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace velmora::test {

// A fresh temporary folder, mounted at the root of the search path for the test's life.
class MountedTempDir {
  public:
    MountedTempDir() {
        // Started here, stopped here: a test run in one process (the sanitizer run) must
        // leave the next test a file system it can start itself.
        if (!PHYSFS_isInit()) started_ = PHYSFS_init(nullptr) != 0;
        std::string pattern = (std::filesystem::temp_directory_path() / "velmora-XXXXXX").string();
        if (!mkdtemp(pattern.data())) ADD_FAILURE() << "mkdtemp failed";
        path_ = pattern;
        if (!PHYSFS_mount(path_.c_str(), nullptr, 1)) ADD_FAILURE() << "mount failed";
    }
    ~MountedTempDir() {
        PHYSFS_unmount(path_.c_str());
        if (started_) PHYSFS_deinit();
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    MountedTempDir(const MountedTempDir &) = delete;
    MountedTempDir &operator=(const MountedTempDir &) = delete;

    void write(const std::string &name, const std::vector<unsigned char> &bytes) const {
        const auto file = std::filesystem::path(path_) / name;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream out(file, std::ios::binary);
        out.write(reinterpret_cast<const char *>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
    }
    void copy_from(const std::string &source, const std::string &name) const {
        std::filesystem::create_directories((std::filesystem::path(path_) / name).parent_path());
        std::filesystem::copy_file(source, std::filesystem::path(path_) / name,
                                   std::filesystem::copy_options::overwrite_existing);
    }
    const std::string &path() const { return path_; }

  private:
    std::string path_;
    bool started_ = false;
};

inline std::string source_path(const std::string &relative) {
    return std::string(VELMORA_TEST_SOURCE_DIR) + "/" + relative;
}

// A mounted temporary folder holding the default font, as the installation provides it.
class MountedDirWithFont : public MountedTempDir {
  public:
    MountedDirWithFont() { copy_from(source_path("assets/font.ttf"), "font.ttf"); }
};

// A software renderer over an ABGR8888 surface (bytes R, G, B, A in memory).
class SurfaceRenderer {
  public:
    SurfaceRenderer(int width, int height) {
        SDL_SetMainReady();
        surface_ = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ABGR8888);
        renderer_ = surface_ ? SDL_CreateSoftwareRenderer(surface_) : nullptr;
        if (!renderer_) ADD_FAILURE() << "software renderer: " << SDL_GetError();
    }
    ~SurfaceRenderer() {
        if (renderer_) SDL_DestroyRenderer(renderer_);
        if (surface_) SDL_FreeSurface(surface_);
    }
    SurfaceRenderer(const SurfaceRenderer &) = delete;
    SurfaceRenderer &operator=(const SurfaceRenderer &) = delete;

    SDL_Renderer *get() const { return renderer_; }
    int width() const { return surface_->w; }
    int height() const { return surface_->h; }

    void clear(Uint8 r, Uint8 g, Uint8 b, Uint8 a) {
        SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
        SDL_SetRenderDrawColor(renderer_, r, g, b, a);
        SDL_RenderClear(renderer_);
        SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
    }
    // Pixel as 0xRRGGBBAA after the queued drawing is flushed.
    uint32_t pixel(int x, int y) {
        SDL_RenderFlush(renderer_);
        const auto *p =
            static_cast<const uint8_t *>(surface_->pixels) + y * surface_->pitch + x * 4;
        return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
    }

  private:
    SDL_Surface *surface_ = nullptr;
    SDL_Renderer *renderer_ = nullptr;
};

}  // namespace velmora::test
