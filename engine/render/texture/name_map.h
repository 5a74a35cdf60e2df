#pragma once
// The chained hash maps behind the texture and cursor caches: a map is a fixed array of
// bucket lists, and every entry owns a copy of its name (`name`) and links to the next
// entry of its bucket (`next`). Render thread only, like the caches.
#include <SDL.h>

#include <cstddef>
#include <cstring>

#include "render/texture/name_hash.h"

namespace velmora {

// Creates a map with empty buckets on first use; null when memory runs out.
template <typename Map>
Map *name_map_ensure(Map *&map) {
    if (!map) map = static_cast<Map *>(SDL_calloc(1, sizeof(Map)));
    return map;
}

// The bucket list a name belongs in.
template <typename Entry, std::size_t N>
Entry *&name_bucket(Entry *(&buckets)[N], const char *name) {
    return buckets[name_hash(name) % N];
}

// The entry of a list with this name, or null.
template <typename Entry>
Entry *name_list_find(Entry *list, const char *name) {
    for (Entry *entry = list; entry; entry = entry->next) {
        if (std::strcmp(entry->name, name) == 0) return entry;
    }
    return nullptr;
}

// A zeroed entry holding a copy of the name, put at the front of the list; null when
// memory runs out (the list is then unchanged).
template <typename Entry>
Entry *name_list_add(Entry *&list, const char *name) {
    auto *entry = static_cast<Entry *>(SDL_calloc(1, sizeof(Entry)));
    if (!entry) return nullptr;
    entry->name = SDL_strdup(name);
    if (!entry->name) {
        SDL_free(entry);
        return nullptr;
    }
    entry->next = list;
    list = entry;
    return entry;
}

// Frees every entry of every bucket, letting `release` free what an entry holds first.
template <typename Entry, std::size_t N, typename Release>
void name_buckets_clear(Entry *(&buckets)[N], Release release) {
    for (Entry *&bucket : buckets) {
        while (Entry *entry = bucket) {
            bucket = entry->next;
            release(entry);
            SDL_free(entry->name);
            SDL_free(entry);
        }
    }
}

}  // namespace velmora
