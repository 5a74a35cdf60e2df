#pragma once
// Which SDL renderer draws the window. On a machine without a GPU the "accelerated"
// renderer is a software rasteriser (Mesa's llvmpipe or softpipe) behind OpenGL, several
// times slower for sprite work than SDL's own software renderer, and slow to start. So by
// default the engine takes the software renderer when no accelerated one can be real, and
// the cvar "renderer.backend" ("auto", "software", "accelerated") forces either choice.
// The log says which renderer was picked and why.
#include <SDL.h>

#include <cstdint>

extern "C" {

extern char *cvar_renderer_backend;
int register_renderer_backend_cvar(void);

// Creates the window's renderer (with present-vsync first when `vsync` is set, as before).
// Null when no renderer at all could be created.
SDL_Renderer *renderer_pick_create(SDL_Window *window, int vsync);

}  // extern "C"

namespace velmora {

// True for the OpenGL renderer strings of software rasterisers.
bool is_software_rasteriser(const char *gl_renderer);

}  // namespace velmora
