#include "geometry/collision_tree.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

using velmora::geometry::CollisionEntry;
using velmora::geometry::CollisionTree;
using velmora::geometry::find_collision_partners;
using velmora::geometry::overlaps;
using velmora::geometry::Rect;

namespace {

std::vector<int32_t> partners_of(const std::vector<CollisionEntry> &entries) {
    std::vector<int32_t> partners(entries.size(), -2);
    find_collision_partners(entries, partners);
    return partners;
}

std::vector<CollisionEntry> distinct(std::initializer_list<Rect> boxes) {
    std::vector<CollisionEntry> entries;
    for (const Rect &r : boxes) entries.push_back({r, entries.size() + 1});
    return entries;
}

// Whether some other object of the list overlaps entry i: the answer the tree must agree with.
bool has_partner_linear(const std::vector<CollisionEntry> &entries, size_t i) {
    for (size_t j = 0; j < entries.size(); ++j) {
        if (entries[j].identity != entries[i].identity &&
            overlaps(entries[i].box, entries[j].box)) {
            return true;
        }
    }
    return false;
}

TEST(CollisionTreeTest, SmallCases) {
    // Touching edges collide; each maps to the other.
    EXPECT_EQ(partners_of(distinct({{0, 0, 10, 10}, {10, 0, 10, 10}})),
              (std::vector<int32_t>{1, 0}));
    // Three mutually overlapping rects: every one has a partner.
    const auto three = partners_of(distinct({{0, 0, 10, 10}, {5, 5, 10, 10}, {2, 2, 10, 10}}));
    for (int32_t p : three) EXPECT_GE(p, 0);
    // Apart: none.
    EXPECT_EQ(partners_of(distinct({{0, 0, 10, 10}, {20, 0, 10, 10}})),
              (std::vector<int32_t>{-1, -1}));
    // The same object listed twice does not collide with itself...
    std::vector<CollisionEntry> twice{{{0, 0, 10, 10}, 7}, {{0, 0, 10, 10}, 7}};
    EXPECT_EQ(partners_of(twice), (std::vector<int32_t>{-1, -1}));
    // ...but another object does, with either copy.
    twice.push_back({{5, 5, 1, 1}, 8});
    EXPECT_EQ(partners_of(twice), (std::vector<int32_t>{2, 2, 0}));
    // Nothing in, nothing out.
    EXPECT_TRUE(partners_of({}).empty());
}

TEST(CollisionTreeTest, NodeListIsScannedBeforeChildrenInInsertionOrder) {
    // The root spans 0..200. The first rect straddles its centre and stays at the root; the
    // third sits in a quarter. The last rect overlaps both and finds the root's one first.
    const auto entries =
        distinct({{90, 90, 20, 20}, {150, 150, 10, 10}, {10, 10, 5, 5}, {0, 0, 200, 200}});
    const CollisionTree tree(entries);
    EXPECT_EQ(tree.find_partner(3), 0);
    EXPECT_EQ(tree.find_partner(2), 3);
}

TEST(CollisionTreeTest, ZeroSizeRectsAtACornerStopAtTheDepthBound) {
    // A point on the root's corner fits the first quarter at every level.
    std::vector<CollisionEntry> entries;
    for (int i = 0; i < 64; ++i) entries.push_back({{0, 0, 0, 0}, static_cast<uint64_t>(i)});
    entries.push_back({{0, 0, 100, 100}, 1000});
    const CollisionTree tree(entries);
    EXPECT_LE(tree.depth(), velmora::geometry::kCollisionTreeMaxDepth);
    for (size_t i = 0; i < entries.size(); ++i) EXPECT_GE(tree.find_partner(i), 0) << i;

    // All at one spot: the root has no size at all.
    const auto same = partners_of(distinct({{5, 5, 0, 0}, {5, 5, 0, 0}}));
    EXPECT_EQ(same, (std::vector<int32_t>{1, 0}));
}

TEST(CollisionTreeTest, NonFiniteRectsNeitherHangNorHideOthers) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::nanf("");
    const auto partners = partners_of(distinct({{nan, 0, 10, 10},
                                                {0, 0, 10, 10},
                                                {5, 5, 10, 10},
                                                {0, 0, inf, inf},
                                                {-inf, -inf, 1, 1},
                                                {1000, 1000, 1, 1}}));
    EXPECT_EQ(partners[0], -1);  // NaN overlaps nothing
    EXPECT_GE(partners[1], 0);
    EXPECT_GE(partners[2], 0);
    EXPECT_GE(partners[3], 0);  // reaches everything finite to its upper right
    EXPECT_GE(partners[5], 0);
}

// Over many random layouts (moving clusters, tiny and huge rects, negative coordinates,
// points, duplicates of one object), the tree finds a partner exactly for the entries
// that have one, and every partner it names really overlaps and is another object.
TEST(CollisionTreeTest, AgreesWithTheLinearSearchOnRandomRects) {
    std::mt19937 rng(20240601);
    for (int round = 0; round < 200; ++round) {
        const int count = 1 + static_cast<int>(rng() % 300);
        const float world = round % 3 == 0 ? 50.0f : (round % 3 == 1 ? 1280.0f : 100000.0f);
        std::uniform_real_distribution<float> pos(-world / 2, world);
        std::uniform_real_distribution<float> size(0.0f, world / 20);
        std::vector<CollisionEntry> entries;
        for (int i = 0; i < count; ++i) {
            Rect r{pos(rng), pos(rng), size(rng), size(rng)};
            if (rng() % 10 == 0) r.w = r.h = 0;                                    // points
            if (rng() % 7 == 0) r = Rect{std::round(r.x), std::round(r.y), 8, 8};  // grid
            uint64_t identity = static_cast<uint64_t>(i);
            if (i > 0 && rng() % 20 == 0) {  // the same object again
                const auto &earlier = entries[rng() % entries.size()];
                r = earlier.box;
                identity = earlier.identity;
            }
            entries.push_back({r, identity});
        }
        const auto partners = partners_of(entries);
        for (size_t i = 0; i < entries.size(); ++i) {
            const bool expected = has_partner_linear(entries, i);
            ASSERT_EQ(partners[i] >= 0, expected) << "round " << round << " entry " << i;
            if (partners[i] >= 0) {
                const auto &p = entries[static_cast<size_t>(partners[i])];
                ASSERT_NE(p.identity, entries[i].identity);
                ASSERT_TRUE(overlaps(entries[i].box, p.box));
            }
        }
    }
}

}  // namespace
