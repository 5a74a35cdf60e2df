#pragma once
// The render context's texture cache: names (image paths or render-target names) to SDL
// textures, loaded on first use and kept until unloaded or the context is deleted.
#include <SDL.h>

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
    // With software blits (render_context::software_blits), the pixels an image file's
    // texture was made from: width * height ABGR words, as load_image gives them, and their
    // size in bytes. Null for render targets, pixel arrays, without software blits and once
    // the context's budget for them is spent.
    uint32_t *image;
    uint64_t image_bytes;
    int32_t image_cut_out;  // image_cut_out of the image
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

// Destroys the entry's texture and the image kept with it, whose bytes go back to the
// context's budget (none when the context is null); the entry stays, empty.
void texture_cache_entry_release(render_context *context, texture_cache_entry *entry);

void texture_map_delete(texture_map *map);

// Size of the texture the render thread last drew for a name (its image or render target,
// or the fallback texture when the image could not be loaded), readable from any thread.
// Returns 0 when the render thread has not looked the name up yet.
int texture_cache_published_size(const char *name, int *out_width, int *out_height);

}  // extern "C"
