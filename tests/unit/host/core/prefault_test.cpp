/*
 * Checks velmora::memory_prefault against private anonymous mappings. FreshPages maps whole pages
 * with mmap, unmaps them in its destructor, and reads residency back through mincore. The tests
 * expect the call to back only the pages that lie wholly inside the range, to leave the memory's
 * contents as they were, and to return false without touching anything when no whole page fits.
 * When the first call returns false, that test is skipped rather than failed.
 */
#include "host/core/prefault.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <vector>

namespace {

// A private anonymous mapping of `pages` pages, unmapped when the test ends.
class FreshPages {
  public:
    explicit FreshPages(size_t pages)
        : page_(static_cast<size_t>(sysconf(_SC_PAGESIZE))), length_(pages * page_) {
        void *m =
            mmap(nullptr, length_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        // A failed mmap leaves data_ null. Each test's ASSERT_NE then stops it, and the destructor
        // skips munmap.
        data_ = m == MAP_FAILED ? nullptr : static_cast<unsigned char *>(m);
    }
    ~FreshPages() {
        if (data_) munmap(data_, length_);
    }
    unsigned char *data() const { return data_; }
    size_t page() const { return page_; }
    size_t length() const { return length_; }

    // Which pages are resident, as mincore reports them.
    std::vector<bool> resident() const {
        std::vector<unsigned char> flags(length_ / page_);
        std::vector<bool> out(flags.size());
        // If mincore fails, every page reads as not resident.
        if (mincore(data_, length_, flags.data()) != 0) return out;
        // Only the low bit of each mincore byte marks a page as resident, so only that bit is
        // tested.
        for (size_t i = 0; i < flags.size(); ++i) out[i] = (flags[i] & 1) != 0;
        return out;
    }

  private:
    size_t page_;
    size_t length_;
    unsigned char *data_ = nullptr;
};

TEST(MemoryPrefault, BacksOnlyTheWholePagesInsideTheRange) {
    FreshPages pages(6);
    ASSERT_NE(pages.data(), nullptr);
    // From the middle of page 1 to the middle of page 4: pages 2 and 3 are whole.
    const size_t half = pages.page() / 2;
    // With 4096-byte pages the range runs from byte 6144 to byte 18432. The whole pages inside it
    // start at 8192 and 12288, which are pages 2 and 3.
    if (!velmora::memory_prefault(pages.data() + pages.page() + half, 3 * pages.page()))
        GTEST_SKIP() << "this kernel cannot back memory ahead (Linux 5.14 or later)";
    EXPECT_EQ(pages.resident(), (std::vector<bool>{false, false, true, true, false, false}));
    // Residency was read before this loop. The loop's reads may back the other pages, but they
    // must all see zeros.
    for (size_t i = 0; i < pages.length(); ++i) ASSERT_EQ(pages.data()[i], 0) << i;
}

TEST(MemoryPrefault, KeepsWhatTheMemoryHolds) {
    FreshPages pages(3);
    ASSERT_NE(pages.data(), nullptr);
    for (size_t i = 0; i < pages.length(); ++i) pages.data()[i] = static_cast<unsigned char>(i * 7);
    // The result is ignored: the contents must survive whether or not the kernel backed the pages.
    velmora::memory_prefault(pages.data(), pages.length());
    for (size_t i = 0; i < pages.length(); ++i)
        ASSERT_EQ(pages.data()[i], static_cast<unsigned char>(i * 7)) << i;
}

TEST(MemoryPrefault, RangesWithoutAWholePageAreLeftAlone) {
    FreshPages pages(2);
    ASSERT_NE(pages.data(), nullptr);
    EXPECT_FALSE(velmora::memory_prefault(nullptr, pages.length()));
    EXPECT_FALSE(velmora::memory_prefault(pages.data(), 0));
    EXPECT_FALSE(velmora::memory_prefault(pages.data() + 1, pages.page()));  // no whole page
    EXPECT_FALSE(velmora::memory_prefault(pages.data() + 1, SIZE_MAX));      // wraps around
    // None of the refused calls may have backed a page.
    EXPECT_EQ(pages.resident(), (std::vector<bool>{false, false}));
}

}  // namespace
