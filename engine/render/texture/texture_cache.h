#pragma once
// The render context's texture cache: names (image paths or render-target names) to SDL
// textures, loaded on first use and kept until unloaded or the context is deleted. Also
// the process-wide texture-atlas map of higher-resolution sprite variants.
#include <SDL.h>
#include <mruby.h>

#include <cstdint>

#include "render/render_context.h"

extern "C" {

struct texture_cache_entry {
    char *name;                   // owned lookup key
    SDL_Texture *texture;         // null until loaded, after an unload, or when loading failed
    int32_t is_target;            // created by the executor as a render target
    int32_t warned;               // boundary warning already logged
    texture_cache_entry *next;    // chain link
    int32_t load_failure_logged;  // a failed load of this name was logged already
    SDL_Texture *published;       // texture whose size was last published for measuring
};

enum { TEXTURE_MAP_BUCKETS = 256 };

struct texture_map {
    texture_cache_entry *buckets[TEXTURE_MAP_BUCKETS];
};

// The entry for a name, created empty when absent; null for a null name or out of memory.
// Render thread only.
texture_cache_entry *lookup_texture_no_fallback(render_context *context, const char *name);

// The texture for a name: the cached or freshly loaded texture, or the context's fallback
// texture (then *out_entry is null). Either output may be null. A failed load is retried
// on the next lookup, and logged only the first time. Render thread only.
SDL_Texture *lookup_texture(render_context *context, const char *name, int *out_is_target,
                            texture_cache_entry **out_entry);

void texture_map_delete(texture_map *map);

// Size of the texture the render thread last drew for a name (its image or render target,
// or the fallback texture when the image could not be loaded), readable from any thread.
// Returns 0 when the render thread has not looked the name up yet.
int texture_cache_published_size(const char *name, int *out_width, int *out_height);

// --- texture-atlas map: sprite path -> one variant per scale level 100 .. 400 ------------

enum { TEXTURE_ATLAS_LEVELS = 7 };  // 100, 125, 150, 200, 250, 300, 400

struct texture_atlas_variant {
    const char *path;  // owned by the map
    int32_t scale;
};

struct texture_atlas_value {
    int32_t found;
    texture_atlas_variant variants[TEXTURE_ATLAS_LEVELS];  // in scale order 100 .. 400
};

// Filled once at start-up, before the simulation thread starts; read-only afterwards.
// Returns 0 when memory runs out. A second call for a path replaces its variants.
int texture_atlas_map_set(const char *path, const char *const variant_paths[TEXTURE_ATLAS_LEVELS],
                          const int32_t variant_scales[TEXTURE_ATLAS_LEVELS]);
void texture_atlas_map_clear(void);
// Only a String path can be found; Symbols, nil and other values never are.
void get_texture_atlas_value(texture_atlas_value *out, void *unused, mrb_value path);

}  // extern "C"
