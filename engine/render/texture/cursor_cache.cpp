/*
 * Maps names to SDL cursors in the context's cursor_map: lookup_cursor_no_fallback finds or adds
 * the entry, lookup_cursor fills it from a decoded image, and lookup_system_cursor fills it from
 * an SDL system cursor. Both fall back to SDL's default cursor. cursor_map_delete frees every
 * created cursor and then the map.
 */
#include "render/texture/cursor_cache.h"

#include <cstdio>

#include "render/texture/image.h"
#include "render/texture/name_map.h"

extern "C" {

cursor_cache_entry *lookup_cursor_no_fallback(render_context *context, const char *name) {
    // Null when there is no context or name, or when name_map_ensure reports failure.
    if (!context || !name || !velmora::name_map_ensure(context->cursor_map)) return nullptr;
    cursor_cache_entry *&bucket = velmora::name_bucket(context->cursor_map->buckets, name);
    if (cursor_cache_entry *entry = velmora::name_list_find(bucket, name)) return entry;
    return velmora::name_list_add(bucket, name);
}

SDL_Cursor *lookup_cursor(render_context *context, const char *path, int hot_x, int hot_y) {
    cursor_cache_entry *entry = lookup_cursor_no_fallback(context, path);
    if (!entry) return SDL_GetDefaultCursor();
    // An entry whose creation failed stays null, so each later call tries the image again.
    if (!entry->cursor) {
        int w = 0, h = 0;
        unsigned char *pixels = load_image(path, &w, &h);
        if (pixels) {
            // The surface borrows the decoded pixels without copying them; it is freed once the
            // cursor is made, and the pixels after that.
            SDL_Surface *surface = SDL_CreateRGBSurfaceWithFormatFrom(pixels, w, h, 32, w * 4,
                                                                      SDL_PIXELFORMAT_ABGR8888);
            if (surface) {
                entry->cursor = SDL_CreateColorCursor(surface, hot_x, hot_y);
                SDL_FreeSurface(surface);
            }
            free_image(pixels);
        }
    }
    return entry->cursor ? entry->cursor : SDL_GetDefaultCursor();
}

SDL_Cursor *lookup_system_cursor(render_context *context, int system_cursor) {
    char name[32];
    // System cursors share the map with image paths, under a name built from the number.
    std::snprintf(name, sizeof name, "$VLMOVK$%d", system_cursor);
    cursor_cache_entry *entry = lookup_cursor_no_fallback(context, name);
    if (!entry) return SDL_GetDefaultCursor();
    if (!entry->cursor) {
        entry->cursor = SDL_CreateSystemCursor(static_cast<SDL_SystemCursor>(system_cursor));
    }
    return entry->cursor ? entry->cursor : SDL_GetDefaultCursor();
}

void cursor_map_delete(cursor_map *map) {
    if (!map) return;
    velmora::name_buckets_clear(map->buckets, [](cursor_cache_entry *entry) {
        if (entry->cursor) SDL_FreeCursor(entry->cursor);
    });
    SDL_free(map);
}

}  // extern "C"
