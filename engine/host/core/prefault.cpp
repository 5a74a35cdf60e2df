/*
 * Rounds a range inward to whole pages and asks madvise to populate them for writing. It answers
 * false for a null start, an unknown page size, a range that wraps, no whole page inside, or a
 * refused request.
 */
#include "host/core/prefault.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif

namespace velmora {

bool memory_prefault(void *start, size_t length) {
    const long page_size = sysconf(_SC_PAGESIZE);
    if (!start || page_size <= 0) return false;
    const uintptr_t page = static_cast<uintptr_t>(page_size);
    const uintptr_t from = reinterpret_cast<uintptr_t>(start);
    if (length > UINTPTR_MAX - from) return false;
    const uintptr_t first = (from + page - 1) & ~(page - 1);
    const uintptr_t end = (from + length) & ~(page - 1);
    if (end <= first) return false;
    return madvise(reinterpret_cast<void *>(first), end - first, MADV_POPULATE_WRITE) == 0;
}

}  // namespace velmora
