/*
 * Checks that float_to_int drops the fraction toward zero, turns NaN into 0, and pins infinities
 * and anything beyond the 32-bit range to INT32_MIN or INT32_MAX, so every float a stream may
 * carry gets a defined int.
 */
#include "geometry/float_to_int.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

TEST(FloatToInt, TruncatesAndSaturatesWhatAStreamMayCarry) {
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        float value;
        int expected;
    } cases[] = {
        {0.0f, 0},
        {1.9f, 1},
        {-1.9f, -1},
        {1280.0f, 1280},
        {std::nanf(""), 0},
        {inf, INT32_MAX},
        {-inf, INT32_MIN},
        {3.0e9f, INT32_MAX},
        {-3.0e9f, INT32_MIN},
        {2147483648.0f, INT32_MAX},   // 2^31, the first float int cannot hold
        {2147483520.0f, 2147483520},  // the largest float below it converts exactly
        {-2147483648.0f, INT32_MIN},
    };
    for (const auto &c : cases) EXPECT_EQ(float_to_int(c.value), c.expected) << c.value;
}
