/*
 * Keeps a 256-bucket chained map from names to texture entries, allocated on the first lookup.
 * Entries are only found or created here; their textures are filled in elsewhere, and
 * lookup_texture returns the fallback for any entry still without one.
 */
#include "render/texture_cache.h"

#include <cstring>

namespace {

// A seed of 5381, then multiply by 33 and XOR each byte: "a" (97) gives 5381 * 33 = 177573, XOR 97
// = 177604, which falls in bucket 177604 % 256 = 196.
uint32_t name_hash(const char *name) {
    uint32_t h = 5381;
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(name); *p; ++p)
        h = (h * 33) ^ *p;
    return h;
}

}  // namespace

extern "C" {

texture_cache_entry *lookup_texture_no_fallback(render_context *context, const char *name) {
    if (!context || !name) return nullptr;
    if (!context->texture_map) {
        context->texture_map = static_cast<texture_map *>(SDL_calloc(1, sizeof(texture_map)));
        if (!context->texture_map) return nullptr;
    }
    // The bucket is bound by reference so that a new entry can be linked in at its front.
    texture_cache_entry *&bucket = context->texture_map->buckets[name_hash(name) % TEXTURE_MAP_BUCKETS];
    for (texture_cache_entry *entry = bucket; entry; entry = entry->next)
        if (std::strcmp(entry->name, name) == 0) return entry;
    auto *entry = static_cast<texture_cache_entry *>(SDL_calloc(1, sizeof(texture_cache_entry)));
    if (!entry) return nullptr;
    entry->name = SDL_strdup(name);
    // If the name copy fails, the entry is freed so that no nameless entry enters a chain.
    if (!entry->name) {
        SDL_free(entry);
        return nullptr;
    }
    entry->next = bucket;
    bucket = entry;
    return entry;
}

// Image loading is not wired in yet: entries without a texture resolve to the fallback.
SDL_Texture *lookup_texture(render_context *context, const char *name, int *out_is_target,
                            texture_cache_entry **out_entry) {
    if (out_is_target) *out_is_target = 0;
    if (out_entry) *out_entry = nullptr;
    texture_cache_entry *entry = lookup_texture_no_fallback(context, name);
    // An entry without a texture gets the fallback, with *out_entry left null.
    if (entry && entry->texture) {
        if (out_is_target) *out_is_target = entry->is_target;
        if (out_entry) *out_entry = entry;
        return entry->texture;
    }
    return context ? context->fallback_texture : nullptr;
}

void texture_map_delete(texture_map *map) {
    if (!map) return;
    for (texture_cache_entry *&bucket : map->buckets) {
        while (texture_cache_entry *entry = bucket) {
            // The bucket is advanced before the entry is freed, because `next` cannot be read
            // afterwards.
            bucket = entry->next;
            if (entry->texture) SDL_DestroyTexture(entry->texture);
            SDL_free(entry->name);
            SDL_free(entry);
        }
    }
    SDL_free(map);
}

}  // extern "C"
