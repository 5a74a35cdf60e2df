#pragma once
// The texture-atlas map: for each sprite path, the variant to draw at each display scale
// (100, 125, 150, 200, 250, 300 and 400 percent) in HD mode. Filled once at start-up,
// before the simulation thread starts, and read-only afterwards; the sprite packers read it.
#include <cstddef>
#include <cstdint>

extern "C" {

enum { TEXTURE_ATLAS_LEVELS = 7 };  // 100, 125, 150, 200, 250, 300, 400

struct texture_atlas_variant {
    const char *path;  // owned by the map
    int32_t scale;
};

struct texture_atlas_value {
    int32_t found;
    texture_atlas_variant variants[TEXTURE_ATLAS_LEVELS];  // in scale order 100 .. 400
};

// Returns 0 when memory runs out. A second call for a path replaces its variants.
int texture_atlas_map_set(const char *path, const char *const variant_paths[TEXTURE_ATLAS_LEVELS],
                          const int32_t variant_scales[TEXTURE_ATLAS_LEVELS]);
void texture_atlas_map_clear(void);
// The entry for exactly these `length` bytes of path text (out->found is 0 without one).
void texture_atlas_find(texture_atlas_value *out, const char *path, size_t length);

}  // extern "C"
