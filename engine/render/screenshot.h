#pragma once
// Screenshots: a region of the capture texture, chroma-keyed, written as a PNG file under
// the game directory.
#include <cstddef>
#include <cstdint>

#include "render/render_context.h"

struct screenshot_region {
    int x, y, w, h;  // output pixels
};

// Remembers the directory screenshot files are written under (copied; null forgets it).
void screenshot_set_game_dir(const char *game_dir);

// Sets the alpha of every RGBA pixel whose r, g and b each lie within `tolerance` of the key
// colour (inclusive) to `key_a`.
void screenshot_apply_chroma_key(uint8_t *pixels, size_t pixel_count, uint8_t key_r, uint8_t key_g,
                                 uint8_t key_b, uint8_t key_a, int32_t tolerance);

// Reads the region from the context's screenshot texture and writes it to game_dir/path.
// Returns false when nothing was written (failures are otherwise silent).
bool screenshot_capture(render_context *context, const char *path, screenshot_region region,
                        uint8_t key_r, uint8_t key_g, uint8_t key_b, uint8_t key_a,
                        int32_t tolerance);
