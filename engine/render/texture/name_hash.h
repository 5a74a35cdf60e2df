#pragma once
// The hash that picks a bucket in the texture, font and cursor caches.
#include <cstdint>

namespace velmora {

inline uint32_t name_hash(const char *name) {
    uint32_t h = 5381;
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(name); *p; ++p) {
        h = (h * 33) ^ *p;
    }
    return h;
}

}  // namespace velmora
