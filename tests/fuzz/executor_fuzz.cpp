// libFuzzer harness: arbitrary bytes after a scene header, executed as a new scene, in
// catch-up mode and as a repeated scene, against a software renderer.
#include <SDL.h>
#include <physfs.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "render/executor.h"
#include "render/render_context.h"
#include "render/screenshot.h"
#include "render/stream/threadstream.h"
#include "render/texture/texture_cache.h"

namespace {

render_context *make_context() {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("PATH", "", 1);  // a URL command must never launch a browser
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) std::abort();
    if (!PHYSFS_isInit()) PHYSFS_init(nullptr);
    threadstream_init();
    static std::string dir = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") +
                             "/velmora-executor-fuzz";
    screenshot_set_game_dir(dir.c_str());

    SDL_Surface *surface =
        SDL_CreateRGBSurfaceWithFormat(0, 320, 180, 32, SDL_PIXELFORMAT_ABGR8888);
    auto *context = static_cast<render_context *>(SDL_calloc(1, sizeof(render_context)));
    context->renderer = SDL_CreateSoftwareRenderer(surface);
    context->scene_queue = threadstreamqueue_allocate();
    context->input_queue = threadstreamqueue_allocate();
    context->base_width = 1280;
    context->base_height = 720;
    context->logical_width = 320;
    context->logical_height = 180;
    context->output_width = 320;
    context->output_height = 180;
    context->render_scale = 0.25f;
    context->scale_percent = 100;
    context->max_texture_width = context->max_texture_height = 512;
    context->fallback_texture = render_context_create_fallback_texture(context->renderer);
    return context;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static render_context *context = make_context();
    // Caches never evict by design; start them afresh now and then so that thousands of
    // random target names do not read as a leak.
    static unsigned runs = 0;
    if (++runs % 2000 == 0) {
        texture_map_delete(context->texture_map);
        context->texture_map = nullptr;
    }
    if (size > (1u << 20)) return 0;
    threadstream *scene = threadstream_allocate();
    threadstream_pack_scene_header(scene);
    if (!threadstream_claim_space(scene, static_cast<uint32_t>(size))) {
        threadstream_free(scene);
        return 0;
    }
    if (size) std::memcpy(scene->data + scene->write_pos, data, size);
    scene->write_pos += static_cast<uint32_t>(size);
    render_execute_scene(context, scene, 0, 0);
    scene->failed = 0;
    render_execute_scene(context, scene, 1, 0);
    scene->failed = 0;
    render_execute_scene(context, scene, 0, 1);
    if (SDL_GetRenderTarget(context->renderer) != nullptr) std::abort();
    threadstream_free(scene);
    return 0;
}
