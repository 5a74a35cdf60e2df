/*
 * Caches SDL cursors per render context in a hash map keyed by name. lookup_cursor_no_fallback
 * finds or creates the entry. lookup_cursor fills an entry from an image file and
 * lookup_system_cursor fills one with an SDL system cursor, each creating its cursor on first use
 * and falling back to SDL's default cursor on failure. cursor_map_delete frees every entry, its
 * cursor and the map.
 */
#include "render/cursor_cache.h"

#include <cstdio>
#include <cstring>

#include "render/image.h"
#include "render/name_hash.h"

extern "C" {

// Creates the map on first use; a new entry has a null cursor and goes to the head of its bucket
// for the caller to fill.
cursor_cache_entry *lookup_cursor_no_fallback(render_context *context, const char *name) {
    if (!context || !name) return nullptr;
    if (!context->cursor_map) {
        context->cursor_map = static_cast<cursor_map *>(SDL_calloc(1, sizeof(cursor_map)));
        if (!context->cursor_map) return nullptr;
    }
    cursor_cache_entry *&bucket =
        context->cursor_map->buckets[velmora::name_hash(name) % CURSOR_MAP_BUCKETS];
    for (cursor_cache_entry *entry = bucket; entry; entry = entry->next) {
        if (std::strcmp(entry->name, name) == 0) return entry;
    }
    auto *entry = static_cast<cursor_cache_entry *>(SDL_calloc(1, sizeof(cursor_cache_entry)));
    if (!entry) return nullptr;
    entry->name = SDL_strdup(name);
    if (!entry->name) {
        SDL_free(entry);
        return nullptr;
    }
    entry->next = bucket;
    bucket = entry;
    return entry;
}

SDL_Cursor *lookup_cursor(render_context *context, const char *path, int hot_x, int hot_y) {
    cursor_cache_entry *entry = lookup_cursor_no_fallback(context, path);
    if (!entry) return SDL_GetDefaultCursor();
    // A failed load leaves the cursor null, so the next call with this path tries again.
    if (!entry->cursor) {
        int w = 0, h = 0;
        unsigned char *pixels = load_image(path, &w, &h);
        if (pixels) {
            // The surface wraps the 32-bit pixels with a row pitch of w*4 bytes, so it is freed
            // before they are.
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
    // System cursors share the map with file paths under a prefixed name built from the number.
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
    for (cursor_cache_entry *&bucket : map->buckets) {
        while (cursor_cache_entry *entry = bucket) {
            bucket = entry->next;
            if (entry->cursor) SDL_FreeCursor(entry->cursor);
            SDL_free(entry->name);
            SDL_free(entry);
        }
    }
    SDL_free(map);
}

}  // extern "C"
