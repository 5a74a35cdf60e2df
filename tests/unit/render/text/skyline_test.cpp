#include "render/text/skyline.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

using velmora::Skyline;

namespace {

TEST(SkylineTest, PlacesCellsWhereTheyEndLowest) {
    Skyline sky(10, 10);
    const auto a = sky.insert(4, 3);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->x, 0);
    EXPECT_EQ(a->y, 0);

    // Beside the first cell it ends at 5; on top of it, at 8.
    const auto b = sky.insert(4, 5);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->x, 4);
    EXPECT_EQ(b->y, 0);

    // Only the narrow strip at x 8 is still at height 0, but a 3-wide cell does not fit
    // there; on the first cell it ends at 5, on the second at 7.
    const auto c = sky.insert(3, 2);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->x, 0);
    EXPECT_EQ(c->y, 3);

    const std::vector<Skyline::Segment> expected{{0, 5, 3}, {3, 3, 1}, {4, 5, 4}, {8, 0, 2}};
    ASSERT_EQ(sky.segments().size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(sky.segments()[i].x, expected[i].x) << i;
        EXPECT_EQ(sky.segments()[i].y, expected[i].y) << i;
        EXPECT_EQ(sky.segments()[i].width, expected[i].width) << i;
    }
}

TEST(SkylineTest, EqualBottomsGoToTheNarrowerStartingSegment) {
    Skyline sky(10, 10);
    ASSERT_TRUE(sky.insert(5, 2));  // (0, 0)
    ASSERT_TRUE(sky.insert(2, 6));  // (5, 0)
    ASSERT_TRUE(sky.insert(3, 2));  // (7, 0): skyline (0,2,5) (5,6,2) (7,2,3)
    // Both the 5-wide segment at x 0 and the 3-wide one at x 7 give a bottom of 3.
    const auto spot = sky.insert(3, 1);
    ASSERT_TRUE(spot);
    EXPECT_EQ(spot->x, 7);
    EXPECT_EQ(spot->y, 2);
}

TEST(SkylineTest, MergesNeighboursOfEqualHeight) {
    Skyline sky(8, 8);
    ASSERT_TRUE(sky.insert(4, 2));
    ASSERT_TRUE(sky.insert(4, 2));
    ASSERT_EQ(sky.segments().size(), 1u);
    EXPECT_EQ(sky.segments()[0].y, 2);
    EXPECT_EQ(sky.segments()[0].width, 8);
}

TEST(SkylineTest, RefusesCellsThatDoNotFit) {
    Skyline sky(8, 8);
    EXPECT_FALSE(sky.insert(9, 1));
    EXPECT_FALSE(sky.insert(1, 9));
    ASSERT_TRUE(sky.insert(8, 8));   // exactly the page
    EXPECT_FALSE(sky.insert(1, 1));  // now full
}

// Random cells never overlap, never leave the page, and the skyline stays a gapless,
// left-to-right cover of the page width.
TEST(SkylineTest, RandomCellsNeverOverlap) {
    constexpr int kPage = 128;
    std::mt19937 rng(1234);
    std::uniform_int_distribution<int> size(1, 24);
    Skyline sky(kPage, kPage);
    std::vector<uint8_t> used(kPage * kPage, 0);
    int placed = 0;
    for (int i = 0; i < 400; ++i) {
        const int w = size(rng), h = size(rng);
        const auto pos = sky.insert(w, h);
        if (!pos) continue;
        ++placed;
        ASSERT_GE(pos->x, 0);
        ASSERT_GE(pos->y, 0);
        ASSERT_LE(pos->x + w, kPage);
        ASSERT_LE(pos->y + h, kPage);
        for (int y = pos->y; y < pos->y + h; ++y) {
            for (int x = pos->x; x < pos->x + w; ++x) {
                ASSERT_EQ(used[y * kPage + x], 0) << "overlap at " << x << "," << y;
                used[y * kPage + x] = 1;
            }
        }
        int next_x = 0;
        for (const auto &s : sky.segments()) {
            ASSERT_EQ(s.x, next_x);
            ASSERT_GT(s.width, 0);
            next_x += s.width;
        }
        ASSERT_EQ(next_x, kPage);
    }
    EXPECT_GT(placed, 40);
}

}  // namespace
