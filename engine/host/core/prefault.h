#pragma once
// Backing fresh memory with pages ahead of its first writes.
#include <cstddef>

namespace velmora {

// Asks the kernel to back every whole page inside [start, start + length) now, in one
// request, rather than with one page fault per page at the first write to each. What the
// memory holds is unchanged. Answers whether the kernel did it; one without the request
// (before Linux 5.14) leaves the memory as it was, to be backed on first touch as usual.
bool memory_prefault(void *start, size_t length);

}  // namespace velmora
