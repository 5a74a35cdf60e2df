// Packs and executes a scene of 10,000 sprites on the software renderer and reports the
// cost per sprite of each side, in processor time of this thread (so that other work on a
// shared machine does not count). The target is a surface of the format an X11 window at
// depth 24 has. Run: build/bench/executor_bench [frames]
#include <SDL.h>
#include <physfs.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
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
void pack_sprite(threadstream *s, int n, bool visible) {
    threadstream_pack_int(s, SCENE_CMD_SPRITE);
    threadstream_pack_string(s, "square");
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

void pack_scene(threadstream *s, const std::vector<uint32_t> &square, bool visible) {
    threadstream_pack_scene_header(s);
    // A 32 x 32 pixel array named "square", the texture every sprite draws.
    threadstream_pack_int(s, SCENE_CMD_PIXEL_ARRAY);
    threadstream_pack_string(s, "square");
    threadstream_pack_int(s, 32);
    threadstream_pack_int(s, 32);
    threadstream_pack_buffer(s, square.data(), static_cast<uint32_t>(square.size() * 4));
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
    for (int n = 0; n < kSprites; ++n) pack_sprite(s, n, visible);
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

    SDL_Surface *surface = SDL_CreateRGBSurfaceWithFormat(0, 1280, 720, 32, SDL_PIXELFORMAT_RGB888);
    auto *context = static_cast<render_context *>(SDL_calloc(1, sizeof(render_context)));
    context->renderer = SDL_CreateSoftwareRenderer(surface);
    context->base_width = context->logical_width = context->output_width = 1280;
    context->base_height = context->logical_height = context->output_height = 720;
    context->render_scale = 1.0f;
    context->scale_percent = 100;
    context->max_texture_width = context->max_texture_height = 2048;
    context->fallback_texture = render_context_create_fallback_texture(context->renderer);

    std::vector<uint32_t> square(32 * 32, 0xFF40C0FFu);
    std::vector<double> pack_us, execute_us, decode_us;
    uint32_t bytes = 0;
    for (int frame = 0; frame < frames; ++frame) {
        threadstream *scene = threadstream_allocate();
        const auto packed = clock_type::now();
        pack_scene(scene, square, true);
        pack_us.push_back(micros_since(packed));
        bytes = scene->write_pos;
        const auto executed = clock_type::now();
        render_execute_scene(context, scene, 0, 0);
        SDL_RenderFlush(context->renderer);
        execute_us.push_back(micros_since(executed));
        threadstream_free(scene);  // recycled: later frames pack without allocating

        // The same scene with every sprite off the canvas: the executor's own cost
        // (decoding, texture lookup, transform), without the renderer's blits.
        scene = threadstream_allocate();
        pack_scene(scene, square, false);
        const auto decoded = clock_type::now();
        render_execute_scene(context, scene, 0, 0);
        SDL_RenderFlush(context->renderer);
        decode_us.push_back(micros_since(decoded));
        threadstream_free(scene);
    }
    std::printf("scene of %d sprites, %u bytes, %d frames (median)\n", kSprites, bytes, frames);
    std::printf("pack:               %8.1f us per scene, %6.3f us per sprite\n", median(pack_us),
                median(pack_us) / kSprites);
    std::printf("execute:            %8.1f us per scene, %6.3f us per sprite (software renderer)\n",
                median(execute_us), median(execute_us) / kSprites);
    std::printf("execute off-canvas: %8.1f us per scene, %6.3f us per sprite (no blits)\n",
                median(decode_us), median(decode_us) / kSprites);
    render_context_delete(context);
    SDL_FreeSurface(surface);
    threadstream_quit();
    PHYSFS_deinit();
    SDL_Quit();
    return 0;
}
