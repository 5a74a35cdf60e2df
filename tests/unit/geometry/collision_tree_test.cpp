#include "geometry/collision_tree.h"

#include <gtest/gtest.h>

#include <algorithm>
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

// The search order written out plainly: one list per node in insertion order, children
// made on the way down, the node's list before its quarters. The tree keeps its lists in
// groups with bounding boxes; it must name the very same partner.
class ReferenceTree {
  public:
    explicit ReferenceTree(const std::vector<CollisionEntry> &entries) : entries_(entries) {
        float min_x = INFINITY, min_y = INFINITY, max_r = -INFINITY, max_t = -INFINITY;
        for (const auto &e : entries) {
            min_x = std::min(min_x, e.box.x);
            min_y = std::min(min_y, e.box.y);
            max_r = std::max(max_r, e.box.x + e.box.w);
            max_t = std::max(max_t, e.box.y + e.box.h);
        }
        nodes_.push_back({{min_x, min_y, std::fabs(min_x) + std::fabs(max_r),
                           std::fabs(min_y) + std::fabs(max_t)}});
        for (size_t i = 0; i < entries.size(); ++i) insert(i);
    }
    int32_t partner(size_t i) const { return search(0, i, true); }

  private:
    struct Node {
        Rect box;
        int first = -1;
        std::vector<size_t> list;
    };
    static Rect quarter(const Rect &b, int q) {
        const float hw = b.w / 2, hh = b.h / 2;
        return {(q & 1) ? b.x + hw : b.x, (q & 2) ? b.y + hh : b.y, hw, hh};
    }
    void insert(size_t i) {
        size_t node = 0;
        for (int depth = 0; depth < velmora::geometry::kCollisionTreeMaxDepth; ++depth) {
            int fit = -1;
            for (int q = 0; q < 4 && fit < 0; ++q) {
                if (velmora::geometry::contains(quarter(nodes_[node].box, q), entries_[i].box)) {
                    fit = q;
                }
            }
            if (fit < 0) break;
            if (nodes_[node].first < 0) {
                const Rect parent = nodes_[node].box;
                nodes_[node].first = static_cast<int>(nodes_.size());
                for (int q = 0; q < 4; ++q) nodes_.push_back({quarter(parent, q)});
            }
            node = static_cast<size_t>(nodes_[node].first + fit);
        }
        nodes_[node].list.push_back(i);
    }
    int32_t search(size_t node, size_t i, bool root) const {
        const Node &n = nodes_[node];
        if (!root && !overlaps(n.box, entries_[i].box)) return -1;
        for (size_t j : n.list) {
            if (entries_[j].identity != entries_[i].identity &&
                overlaps(entries_[i].box, entries_[j].box)) {
                return static_cast<int32_t>(j);
            }
        }
        if (n.first >= 0) {
            for (int q = 0; q < 4; ++q) {
                const int32_t hit = search(static_cast<size_t>(n.first + q), i, false);
                if (hit >= 0) return hit;
            }
        }
        return -1;
    }
    const std::vector<CollisionEntry> &entries_;
    std::vector<Node> nodes_;
};

// Over many random layouts (tiny and huge rects, negative coordinates, points, grid
// aligned rects, duplicates of one object), the tree finds a partner exactly for the
// entries that have one, every partner it names really overlaps and is another object,
// and it is the one the plain search order names.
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
        const ReferenceTree reference(entries);
        for (size_t i = 0; i < entries.size(); ++i) {
            ASSERT_EQ(partners[i], reference.partner(i)) << "round " << round << " entry " << i;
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
