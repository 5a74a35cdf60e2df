/*
 * Pins down the three rectangle predicates: intersect_rect with its tolerance, overlaps with none,
 * and contains. Each pair is tried in both argument orders, so both pair predicates must be
 * symmetric. NaN coordinates are expected to make every predicate false.
 */
#include "geometry/rect.h"

#include <gtest/gtest.h>

#include <cmath>

using velmora::geometry::contains;
using velmora::geometry::intersect_rect;
using velmora::geometry::kDefaultTolerance;
using velmora::geometry::overlaps;
using velmora::geometry::Rect;

namespace {

// One row of the table: a pair of rects, the tolerance handed to intersect_rect, and what each of
// the two predicates must answer.
struct PairCase {
    const char *name;
    Rect a;
    Rect b;
    float tolerance;
    bool intersect;  // intersect_rect with the tolerance
    bool overlap;    // overlaps (no tolerance, touching counts)
};

TEST(RectTest, IntersectAndOverlapTable) {
    const float nan = std::nanf("");
    // With the default tolerance, rects that only touch or overlap by 0.1 do not intersect while
    // an overlap of 0.3 does; a zero tolerance lets touching count; a negative one accepts a gap
    // of 1, which overlaps still rejects.
    const PairCase cases[] = {
        {"touching edges", {0, 0, 10, 10}, {10, 0, 10, 10}, kDefaultTolerance, false, true},
        {"touching edges, no tolerance", {0, 0, 10, 10}, {10, 0, 10, 10}, 0.0f, true, true},
        {"touching corners", {0, 0, 10, 10}, {10, 10, 5, 5}, 0.0f, true, true},
        {"overlap 0.3 beats twice 0.1",
         {0, 0, 10, 10},
         {9.7f, 0, 10, 10},
         kDefaultTolerance,
         true,
         true},
        {"overlap 0.1 does not", {0, 0, 10, 10}, {9.9f, 0, 10, 10}, kDefaultTolerance, false, true},
        {"apart", {0, 0, 10, 10}, {10.5f, 0, 10, 10}, 0.0f, false, false},
        {"apart vertically", {0, 0, 10, 10}, {0, -20, 10, 10}, 0.0f, false, false},
        {"inside", {0, 0, 10, 10}, {2, 2, 1, 1}, kDefaultTolerance, true, true},
        {"point on an edge", {0, 0, 10, 10}, {10, 5, 0, 0}, 0.0f, true, true},
        {"negative tolerance widens", {0, 0, 10, 10}, {11, 0, 10, 10}, -1.0f, true, false},
        {"NaN never meets", {nan, 0, 10, 10}, {0, 0, 10, 10}, 0.0f, false, false},
    };
    // Checking both orders catches any predicate that treats its first argument differently from
    // its second.
    for (const PairCase &c : cases) {
        EXPECT_EQ(intersect_rect(c.a, c.b, c.tolerance), c.intersect) << c.name;
        EXPECT_EQ(intersect_rect(c.b, c.a, c.tolerance), c.intersect) << c.name << " (swapped)";
        EXPECT_EQ(overlaps(c.a, c.b), c.overlap) << c.name;
        EXPECT_EQ(overlaps(c.b, c.a), c.overlap) << c.name << " (swapped)";
    }
}

TEST(RectTest, ContainsCountsEdges) {
    const Rect outer{0, 0, 10, 10};
    // Edges count as inside, so a rect contains itself and zero-size points at its corners.
    EXPECT_TRUE(contains(outer, outer));
    EXPECT_TRUE(contains(outer, Rect{10, 10, 0, 0}));
    EXPECT_TRUE(contains(outer, Rect{0, 0, 0, 0}));
    // The right edge at 5 + 6 = 11 passes outer's right edge at 10.
    EXPECT_FALSE(contains(outer, Rect{5, 5, 6, 1}));
    EXPECT_FALSE(contains(outer, Rect{-0.5f, 0, 1, 1}));
    // Every comparison with NaN is false, so a NaN rect is contained nowhere.
    EXPECT_FALSE(contains(outer, Rect{std::nanf(""), 0, 1, 1}));
}

}  // namespace
