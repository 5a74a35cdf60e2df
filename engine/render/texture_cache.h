#pragma once
// The render context's texture cache: names (image paths or render-target names) to
// SDL textures. Render thread only.
#include <SDL.h>

#include <cstdint>

#include "render/render_context.h"

extern "C" {

struct texture_cache_entry {
    char *name;                 // owned lookup key
    SDL_Texture *texture;       // null until loaded, after an unload, or when loading failed
    int32_t is_target;          // created by the executor as a render target
    int32_t warned;             // boundary warning already logged
    texture_cache_entry *next;  // chain link
};

enum { TEXTURE_MAP_BUCKETS = 256 };

struct texture_map {
    texture_cache_entry *buckets[TEXTURE_MAP_BUCKETS];
};

// The entry for a name, created empty when absent; null for a null name or out of memory.
texture_cache_entry *lookup_texture_no_fallback(render_context *context, const char *name);

// The texture for a name: the cached or freshly loaded texture, or the context's fallback
// texture (then *out_entry is null). Either output may be null.
SDL_Texture *lookup_texture(render_context *context, const char *name, int *out_is_target,
                            texture_cache_entry **out_entry);

void texture_map_delete(texture_map *map);

}  // extern "C"
