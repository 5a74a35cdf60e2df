/*
 * Checks the small linear algebra helpers: determinants of 2×2 to 4×4 matrices, row-major matrix
 * products and vector transforms, and the 2×2 inverse, including its refusal on a singular matrix;
 * every result is compared for exact equality.
 */
#include "geometry/linear.h"

#include <gtest/gtest.h>

using velmora::geometry::determinant;
using velmora::geometry::inverse2;
using velmora::geometry::Mat;
using velmora::geometry::multiply;
using velmora::geometry::transform;
using velmora::geometry::Vec;

namespace {

TEST(LinearTest, DeterminantsByLaplaceExpansion) {
    const Mat m2{2, {{4, 7}, {2, 6}}};
    const Mat m3{3, {{2, -3, 1}, {2, 0, -1}, {1, 4, 5}}};
    const Mat m4{4, {{1, 0, 2, -1}, {3, 0, 0, 5}, {2, 1, 4, -3}, {1, 0, 5, 0}}};
    const Mat singular{3, {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}};
    // 4·6 − 7·2 = 24 − 14 = 10.
    EXPECT_EQ(determinant(m2), 10.0f);
    EXPECT_EQ(determinant(m3), 49.0f);
    EXPECT_EQ(determinant(m4), 30.0f);
    // Each row is the previous one plus (3, 3, 3), so the rows are dependent and, with small
    // integer entries, the expansion cancels to exactly zero.
    EXPECT_EQ(determinant(singular), 0.0f);
}

TEST(LinearTest, ProductsAreRowMajor) {
    // A vector is transformed by the dot product with each row: (1, 0) by a quarter turn.
    const Vec v = transform(Vec{2, {1, 0}}, Mat{2, {{0, -1}, {1, 0}}});
    EXPECT_EQ(v.c[0], 0.0f);
    EXPECT_EQ(v.c[1], 1.0f);
    // a·b, not b·a.
    const Mat p = multiply(Mat{2, {{1, 2}, {3, 4}}}, Mat{2, {{0, 1}, {1, 0}}});
    EXPECT_EQ(p.m[0][0], 2.0f);
    EXPECT_EQ(p.m[0][1], 1.0f);
    EXPECT_EQ(p.m[1][0], 4.0f);
    EXPECT_EQ(p.m[1][1], 3.0f);
}

TEST(LinearTest, InverseOfTwoByTwo) {
    Mat out{};
    // The determinant is 1·4 − 2·2 = 0, so no inverse exists and the call reports false.
    EXPECT_FALSE(inverse2(Mat{2, {{1, 2}, {2, 4}}}, out));
    ASSERT_TRUE(inverse2(Mat{2, {{4, 7}, {2, 6}}}, out));
    // The expected entries are the adjugate [[6, −7], [−2, 4]] scaled by 0.1f, the reciprocal of
    // the determinant 10, written as products so the exact comparison uses the same float
    // arithmetic.
    EXPECT_EQ(out.m[0][0], 6 * 0.1f);
    EXPECT_EQ(out.m[0][1], -7 * 0.1f);
    EXPECT_EQ(out.m[1][0], -2 * 0.1f);
    EXPECT_EQ(out.m[1][1], 4 * 0.1f);
}

}  // namespace
