#pragma once
// The render context's cursor cache: image paths and system cursors to SDL cursors,
// created on first use and kept until the context is deleted. Render thread only.
#include <SDL.h>

#include "render/render_context.h"

extern "C" {

struct cursor_cache_entry {
    char *name;          // owned lookup key
    SDL_Cursor *cursor;  // null until created, or when creation failed
    cursor_cache_entry *next;
};

enum { CURSOR_MAP_BUCKETS = 16 };

struct cursor_map {
    cursor_cache_entry *buckets[CURSOR_MAP_BUCKETS];
};

// The entry for a name, created empty when absent; null for a null name or out of memory.
cursor_cache_entry *lookup_cursor_no_fallback(render_context *context, const char *name);
// A colour cursor from an image file with the hot spot given at its creation; SDL's
// default cursor when the image cannot be decoded or the cursor cannot be created.
SDL_Cursor *lookup_cursor(render_context *context, const char *path, int hot_x, int hot_y);
// An SDL system cursor (SDL_SystemCursor number), cached under "$VLMOVK$<number>".
SDL_Cursor *lookup_system_cursor(render_context *context, int system_cursor);
void cursor_map_delete(cursor_map *map);

}  // extern "C"
