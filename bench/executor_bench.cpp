// Packs and executes a scene of 10,000 sprites on the software renderer and reports the
// cost per sprite of each side, in processor time of this thread (so that other work on a
// shared machine does not count). The target is a surface of the format an X11 window at
// depth 24 has; the sprites draw a 32 x 32 image file shaped like a sprite (clear corners,
// a soft edge; then the same with a hard edge, only clear and opaque pixels, as pixel art
// has), once through SDL's blit and once blended by the executor itself (software blits).
// Run: build/bench/executor_bench [frames]
#include <SDL.h>
#include <lodepng.h>
#include <physfs.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "render/executor.h"
#include "render/render_context.h"
#include "render/stream/threadstream.h"

namespace {

constexpr int kSprites = 10000;
struct clock_type {
    using time_point = double;
    static double now() {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
    }
};

double micros_since(double start) { return clock_type::now() - start; }

// One sprite record as the frame loop packs it, every slot written.
void pack_sprite(threadstream *s, const char *path, int n, bool visible) {
    threadstream_pack_int(s, SCENE_CMD_SPRITE);
    threadstream_pack_string(s, path);
    threadstream_pack_float(s, visible ? static_cast<float>((n * 37) % 1248) : -5000.0f);
    threadstream_pack_float(s, static_cast<float>((n * 91) % 688));
    threadstream_pack_float(s, 0);
    threadstream_pack_float(s, 32);
    threadstream_pack_float(s, 32);
    threadstream_pack_float(s, 0);
    threadstream_pack_float(s, 0);
    threadstream_pack_float(s, 0);  // angle
    for (int c = 0; c < 4; ++c) threadstream_pack_int(s, 255);
    threadstream_pack_float(s, 0);
    threadstream_pack_float(s, 0);
    threadstream_pack_float(s, -1);
    threadstream_pack_float(s, -1);
    threadstream_pack_float(s, 0);
    threadstream_pack_float(s, 0);
    threadstream_pack_float(s, -1);
    threadstream_pack_float(s, -1);
    threadstream_pack_int(s, 0);
    threadstream_pack_int(s, 0);
    threadstream_pack_float(s, 0.5f);
    threadstream_pack_float(s, 0.5f);
    threadstream_pack_int(s, 1);
    threadstream_pack_int(s, 100);
}

// The two images in a new folder mounted as the search path: square.png is clear within 3
// pixels of the edge, half transparent on the next 2 and opaque inside; cutout.png is
// clear within 4 pixels of the edge and opaque inside. Answers the folder.
std::string write_images() {
    std::string folder =
        (std::filesystem::temp_directory_path() / "executor-bench-XXXXXX").string();
    if (!mkdtemp(folder.data())) return {};
    for (const bool soft : {true, false}) {
        std::vector<unsigned char> rgba(32 * 32 * 4);
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) {
                const int edge = std::min(std::min(x, 31 - x), std::min(y, 31 - y));
                unsigned char *p = &rgba[(y * 32 + x) * 4];
                p[0] = 0x40, p[1] = 0xC0, p[2] = 0xFF;
                p[3] = edge < 3 ? 0 : edge < 5 ? (soft ? 128 : edge < 4 ? 0 : 255) : 255;
            }
        const std::string file = folder + (soft ? "/square.png" : "/cutout.png");
        if (lodepng_encode32_file(file.c_str(), rgba.data(), 32, 32) != 0) return {};
    }
    return folder;
}

void pack_scene(threadstream *s, const char *path, bool visible) {
    threadstream_pack_scene_header(s);
    threadstream_pack_int(s, SCENE_CMD_SET_GRID);
    threadstream_pack_float(s, 0);
    threadstream_pack_float(s, 720);
    threadstream_pack_int(s, -1);
    threadstream_pack_int(s, SCENE_CMD_PASSES);
    threadstream_pack_int(s, 1);
    threadstream_pack_int(s, 0);
    for (int v : {0, 0, 0, 255}) threadstream_pack_int(s, v);
    threadstream_pack_string(s, nullptr);
    for (int v : {1280, 720, 0, 1}) threadstream_pack_int(s, v);
    for (int n = 0; n < kSprites; ++n) pack_sprite(s, path, n, visible);
    threadstream_pack_int(s, SCENE_CMD_END_OF_PASS);
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char **argv) {
    const int frames = argc > 1 ? std::max(1, std::atoi(argv[1])) : 30;
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    if (SDL_Init(SDL_INIT_VIDEO) != 0 || !threadstream_init()) return 1;
    PHYSFS_init(argv[0]);
    const std::string folder = write_images();
    if (folder.empty() || !PHYSFS_mount(folder.c_str(), nullptr, 1)) return 1;

    SDL_Surface *surface = SDL_CreateRGBSurfaceWithFormat(0, 1280, 720, 32, SDL_PIXELFORMAT_RGB888);
    auto *context = static_cast<render_context *>(SDL_calloc(1, sizeof(render_context)));
    context->renderer = SDL_CreateSoftwareRenderer(surface);
    context->base_width = context->logical_width = context->output_width = 1280;
    context->base_height = context->logical_height = context->output_height = 720;
    context->render_scale = 1.0f;
    context->scale_percent = 100;
    context->max_texture_width = context->max_texture_height = 2048;
    context->fallback_texture = render_context_create_fallback_texture(context->renderer);

    context->software_surface = surface;
    struct image_case {
        const char *path, *edge;
        std::vector<double> sdl_us, blit_us;
    };
    image_case images[] = {{"square.png", "soft edge", {}, {}},
                           {"cutout.png", "hard edge", {}, {}}};
    std::vector<double> pack_us, decode_us;
    uint32_t bytes = 0;
    for (int frame = 0; frame < frames; ++frame) {
        for (image_case &image : images) {
            threadstream *scene = threadstream_allocate();
            const auto packed = clock_type::now();
            pack_scene(scene, image.path, true);
            pack_us.push_back(micros_since(packed));
            bytes = scene->write_pos;
            for (const int software_blits : {0, 1}) {
                // The image is loaded again for each way, with or without its pixels kept.
                context->software_blits = software_blits;
                context->software_blit_bytes_left = RENDER_SOFTWARE_BLIT_BUDGET;
                threadstream *reload = threadstream_allocate();
                threadstream_pack_scene_header(reload);
                threadstream_pack_int(reload, SCENE_CMD_UNLOAD_SPRITE);
                threadstream_pack_string(reload, image.path);
                render_execute_scene(context, reload, 0, 0);
                threadstream_free(reload);
                render_execute_scene(context, scene, 0, 0);  // loads the image
                SDL_RenderFlush(context->renderer);
                const auto executed = clock_type::now();
                render_execute_scene(context, scene, 0, 0);
                SDL_RenderFlush(context->renderer);
                (software_blits ? image.blit_us : image.sdl_us).push_back(micros_since(executed));
            }
            threadstream_free(scene);  // recycled: later frames pack without allocating
        }

        // The same scene with every sprite off the canvas: the executor's own cost
        // (decoding, texture lookup, transform), without the renderer's blits.
        threadstream *scene = threadstream_allocate();
        pack_scene(scene, "square.png", false);
        const auto decoded = clock_type::now();
        render_execute_scene(context, scene, 0, 0);
        SDL_RenderFlush(context->renderer);
        decode_us.push_back(micros_since(decoded));
        threadstream_free(scene);
    }
    std::printf("scene of %d sprites, %u bytes, %d frames (median)\n", kSprites, bytes, frames);
    std::printf("pack:               %8.1f us per scene, %6.3f us per sprite\n", median(pack_us),
                median(pack_us) / kSprites);
    for (const image_case &image : images) {
        std::printf(
            "execute:            %8.1f us per scene, %6.3f us per sprite (%s, SDL's blit)\n",
            median(image.sdl_us), median(image.sdl_us) / kSprites, image.edge);
        std::printf(
            "execute:            %8.1f us per scene, %6.3f us per sprite (%s, software blits)\n",
            median(image.blit_us), median(image.blit_us) / kSprites, image.edge);
    }
    std::printf("execute off-canvas: %8.1f us per scene, %6.3f us per sprite (no blits)\n",
                median(decode_us), median(decode_us) / kSprites);
    render_context_delete(context);
    SDL_FreeSurface(surface);
    std::filesystem::remove_all(folder);
    threadstream_quit();
    PHYSFS_deinit();
    SDL_Quit();
    return 0;
}
