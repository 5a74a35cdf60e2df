/*
 * Chooses and creates the window's SDL renderer, preferring SDL's own software renderer whenever
 * an accelerated one would rasterise on the processor. renderer_pick_create reads the
 * renderer.backend cvar through chosen_backend. In automatic mode it rules out acceleration when
 * Linux has no GPU device node, when LIBGL_ALWAYS_SOFTWARE asks for software, or when the created
 * OpenGL renderer reports a software rasteriser's name. Each creation tries present-vsync first,
 * then falls back to software and finally to any renderer SDL offers, logging the pick and its
 * reason. Until register_renderer_backend_cvar binds the cvar, it reads as automatic.
 */
#include "render/renderer_pick.h"

#include <SDL_opengl.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "host/core/cvar.h"
#include "host/core/log.h"

extern "C" {
// Null until register_renderer_backend_cvar binds it; chosen_backend reads null as "auto".
char *cvar_renderer_backend = nullptr;
}

namespace {

enum class backend_choice { automatic, software, accelerated };

// Matches without regard to case: null, empty or "auto" give automatic, and any other text, such
// as "gpu", logs a warning on every call and also gives automatic.
backend_choice chosen_backend() {
    const char *value = cvar_renderer_backend;
    if (!value || !*value || SDL_strcasecmp(value, "auto") == 0) return backend_choice::automatic;
    if (SDL_strcasecmp(value, "software") == 0) return backend_choice::software;
    if (SDL_strcasecmp(value, "accelerated") == 0) return backend_choice::accelerated;
    log_warn("Render",
             "renderer.backend is \"%s\"; expected \"auto\", \"software\" or \"accelerated\". "
             "Using \"auto\".",
             value);
    return backend_choice::automatic;
}

// Hardware OpenGL on Linux always goes through a device node: /dev/dri for the kernel's
// graphics drivers, /dev/nvidia* for NVIDIA's own. Without either, whatever OpenGL there is
// can only rasterise on the processor.
bool gpu_device_present() {
#ifdef __linux__
    // The error_code overloads keep a missing /dev/dri from throwing: the iterator then starts at
    // its end, the loop runs zero times, and the check moves on to /dev/nvidia0.
    std::error_code error;
    for (const auto &entry : std::filesystem::directory_iterator("/dev/dri", error)) {
        const std::string name = entry.path().filename().string();
        // rfind at position 0 is a prefix test, so "card0" and "renderD128" match and other
        // entries in the directory do not.
        if (name.rfind("card", 0) == 0 || name.rfind("renderD", 0) == 0) return true;
    }
    return std::filesystem::exists("/dev/nvidia0", error);
#else
    return true;
#endif
}

// Mesa's documented switch for forcing its software rasteriser.
bool gl_forced_to_software() {
    const char *value = SDL_getenv("LIBGL_ALWAYS_SOFTWARE");
    // Any non-empty value other than "0" or "false" in any case counts as forcing software, so "1"
    // and "true" do and "FALSE" does not.
    return value && *value && std::strcmp(value, "0") != 0 && SDL_strcasecmp(value, "false") != 0;
}

// The renderer string of the OpenGL context an OpenGL-based renderer made current on this
// thread, or null for other renderers.
const char *gl_renderer_string(SDL_Renderer *renderer) {
    SDL_RendererInfo info;
    // The prefix test accepts every renderer whose SDL name begins with "opengl", OpenGL ES ones
    // included. glGetString is looked up at run time, not linked, and a missing entry point gives
    // null.
    if (SDL_GetRendererInfo(renderer, &info) != 0 || !info.name ||
        std::strncmp(info.name, "opengl", 6) != 0)
        return nullptr;
    using get_string_fn = const GLubyte *(APIENTRY *)(GLenum);
    auto get_string = reinterpret_cast<get_string_fn>(SDL_GL_GetProcAddress("glGetString"));
    return get_string ? reinterpret_cast<const char *>(get_string(GL_RENDERER)) : nullptr;
}

SDL_Renderer *create_accelerated(SDL_Window *window, int vsync) {
    SDL_Renderer *renderer = nullptr;
    // With vsync, the vsync renderer is tried first and a plain one only if that fails; without
    // vsync only the plain one is tried.
    if (vsync)
        renderer =
            SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    if (!renderer) renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED);
    return renderer;
}

SDL_Renderer *create_software(SDL_Window *window, int vsync) {
    // The window surface the software renderer draws into would otherwise be shown through
    // a texture of an accelerated renderer: the same slow rasteriser, once per frame.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    SDL_Renderer *renderer = nullptr;
    if (vsync)
        renderer =
            SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE | SDL_RENDERER_PRESENTVSYNC);
    if (!renderer) renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    return renderer;
}

const char *renderer_name(SDL_Renderer *renderer) {
    SDL_RendererInfo info;
    return SDL_GetRendererInfo(renderer, &info) == 0 && info.name ? info.name : "unknown";
}

}  // namespace

namespace velmora {

bool is_software_rasteriser(const char *gl_renderer) {
    // Null, as a non-OpenGL renderer gives, is never a software rasteriser, so automatic mode
    // keeps such renderers.
    if (!gl_renderer) return false;
    // Substring match anywhere in the string; "SWR " keeps its trailing space, so the word must be
    // followed by a space.
    for (const char *name : {"llvmpipe", "softpipe", "Software Rasterizer", "SWR "})
        if (std::strstr(gl_renderer, name)) return true;
    return false;
}

}  // namespace velmora

extern "C" {

int register_renderer_backend_cvar(void) {
    // Default "auto"; the result is whatever cvar_register_string returns.
    return cvar_register_string(
        "renderer.backend",
        "Which renderer draws: auto (software when the accelerated one is not a GPU), "
        "software or accelerated",
        &cvar_renderer_backend, "auto");
}

SDL_Renderer *renderer_pick_create(SDL_Window *window, int vsync) {
    SDL_Renderer *renderer = nullptr;
    const backend_choice choice = chosen_backend();
    // The SDL_RENDER_DRIVER hint wins only in automatic mode, and an explicit renderer.backend
    // overrides it. This branch makes no software-rasteriser check, and index -1 with flags 0 lets
    // SDL take any renderer.
    if (SDL_GetHint(SDL_HINT_RENDER_DRIVER) && choice == backend_choice::automatic) {
        // SDL's own variable names a driver: that choice stands.
        renderer = create_accelerated(window, vsync);
        if (!renderer) renderer = SDL_CreateRenderer(window, -1, 0);
        if (renderer)
            log_info("Render", "Renderer: %s (named by SDL_RENDER_DRIVER)",
                     renderer_name(renderer));
        return renderer;
    }
    const char *reason = nullptr;
    // The reason set here is what the software fallback logs. Only automatic mode runs the device
    // and environment checks, so "accelerated" always tries the accelerated renderer first.
    if (choice == backend_choice::software) {
        reason = "forced by renderer.backend";
    } else if (choice == backend_choice::automatic && !gpu_device_present()) {
        reason = "no GPU device, so an accelerated renderer would rasterise on the processor";
    } else if (choice == backend_choice::automatic && gl_forced_to_software()) {
        reason = "LIBGL_ALWAYS_SOFTWARE is set";
    } else {
        renderer = create_accelerated(window, vsync);
        const char *gl = renderer ? gl_renderer_string(renderer) : nullptr;
        // Only automatic mode discards an accelerated renderer that rasterises in software; under
        // "accelerated" it is kept and logged as forced.
        if (renderer && choice == backend_choice::automatic &&
            velmora::is_software_rasteriser(gl)) {
            log_info("Render", "The accelerated renderer's OpenGL is \"%s\", a software rasteriser",
                     gl);
            SDL_DestroyRenderer(renderer);
            renderer = nullptr;
            reason = "the accelerated renderer rasterises on the processor";
        } else if (renderer) {
            log_info("Render", "Renderer: %s (%s%s%s)", renderer_name(renderer),
                     choice == backend_choice::accelerated ? "forced by renderer.backend"
                                                           : "accelerated",
                     gl ? ", OpenGL " : "", gl ? gl : "");
            return renderer;
        } else {
            // Even a forced "accelerated" falls back to software when creation fails.
            reason = "no accelerated renderer could be created";
        }
    }
    renderer = create_software(window, vsync);
    if (renderer) {
        log_info("Render", "Renderer: software (%s)", reason);
        return renderer;
    }
    // Last resort when the software renderer cannot be made either; null reaches the caller only
    // if this fails too.
    renderer = SDL_CreateRenderer(window, -1, 0);
    if (renderer)
        log_info("Render", "Renderer: %s (the only one available)", renderer_name(renderer));
    return renderer;
}

}  // extern "C"
