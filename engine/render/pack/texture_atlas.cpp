/*
 * Holds a process-wide map from a sprite path to its variant paths and scales for each atlas
 * level. Set fills or replaces entries, clear deletes the map, and find copies an entry's pointers
 * out, matching the path text by exact bytes.
 */
#include "render/pack/texture_atlas.h"

#include <SDL.h>

#include <array>
#include <map>
#include <new>
#include <string>
#include <string_view>

namespace {

struct AtlasEntry {
    std::array<std::string, TEXTURE_ATLAS_LEVELS> paths;
    std::array<int32_t, TEXTURE_ATLAS_LEVELS> scales{};
};

// Written only during start-up, before the simulation thread exists.
std::map<std::string, AtlasEntry, std::less<>> *atlas_map = nullptr;

}  // namespace

extern "C" {

int texture_atlas_map_set(const char *path, const char *const variant_paths[TEXTURE_ATLAS_LEVELS],
                          const int32_t variant_scales[TEXTURE_ATLAS_LEVELS]) {
    if (!path || !variant_paths || !variant_scales) return 0;
    try {
        if (!atlas_map) atlas_map = new std::map<std::string, AtlasEntry, std::less<>>;
        AtlasEntry entry;
        for (int i = 0; i < TEXTURE_ATLAS_LEVELS; ++i) {
            // A null variant is kept as an empty string, so find later hands out "" rather than
            // null.
            entry.paths[i] = variant_paths[i] ? variant_paths[i] : "";
            entry.scales[i] = variant_scales[i];
        }
        (*atlas_map)[path] = std::move(entry);
        return 1;
    } catch (const std::bad_alloc &) {
        SDL_OutOfMemory();
        return 0;
    }
}

void texture_atlas_map_clear(void) {
    delete atlas_map;
    atlas_map = nullptr;
}

void texture_atlas_find(texture_atlas_value *out, const char *path, size_t length) {
    if (!out) return;
    *out = texture_atlas_value{};
    if (!path) return;
    // With no map yet, an empty one is created and nothing is found.
    if (!atlas_map) {
        atlas_map = new (std::nothrow) std::map<std::string, AtlasEntry, std::less<>>;
        return;
    }
    // The transparent std::less<> lets a string_view look up the map without building a
    // std::string.
    const auto found = atlas_map->find(std::string_view(path, length));
    if (found == atlas_map->end()) return;
    out->found = 1;
    for (int i = 0; i < TEXTURE_ATLAS_LEVELS; ++i) {
        // These pointers stay valid until that path is set again or the map is cleared.
        out->variants[i].path = found->second.paths[i].c_str();
        out->variants[i].scale = found->second.scales[i];
    }
}

}  // extern "C"
