/*
 * Checks small float helpers at their edges, such as negative input, overshoot, swapped bounds and
 * NaN.
 */
#include "qzMath.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(qzMath, TruncateToMultipleRoundsTowardZero) {
    // -7.5 / 2 is -3.75, cut to -3, giving -6; rounding down would give -8.
    EXPECT_EQ(qzTruncateToMultiple(-7.5f, 2.0f), -6.0f);
    EXPECT_EQ(qzTruncateToMultiple(7.5f, 2.0f), 6.0f);
    EXPECT_EQ(qzTruncateToMultiple(0.0f, 2.0f), 0.0f);
    EXPECT_FALSE(std::signbit(qzTruncateToMultiple(0.0f, 2.0f)));
}

TEST(qzMath, ApproachValueLandsExactlyOnTarget) {
    // Steps to 0.3, 0.6 and 0.9 return false and the fourth would overshoot, so it lands on 1.
    // Only false results are counted, hence calls + 1.
    float value = 0.0f;
    int calls = 0;
    while (!ApproachValue(1.0f, value, 0.3f)) ASSERT_LT(++calls, 10);
    EXPECT_EQ(calls + 1, 4);
    EXPECT_EQ(value, 1.0f);

    value = 1.0f;
    EXPECT_FALSE(ApproachValue(0.0f, value, -0.75f));
    EXPECT_TRUE(ApproachValue(0.0f, value, -0.75f));
    EXPECT_EQ(value, 0.0f);
}

TEST(qzMath, IsBetweenIsInclusiveInEitherOrder) {
    EXPECT_TRUE(IsBetween(1.0f, 1.0f, 2.0f));
    EXPECT_TRUE(IsBetween(2.0f, 1.0f, 2.0f));
    EXPECT_TRUE(IsBetween(1.5f, 2.0f, 1.0f));
    EXPECT_TRUE(IsBetween(1.0f, 1.0f, 1.0f));
    EXPECT_FALSE(IsBetween(2.5f, 2.0f, 1.0f));
}

TEST(qzMath, ClampAndMinMaxEdges) {
    EXPECT_EQ(qzClamp(5.0f, 0.0f, 1.0f), 1.0f);
    EXPECT_EQ(qzClamp(-5, 0, 3), 0);
    EXPECT_EQ(qzClamp(2, 0, 3), 2);
    // Comparisons with NaN are false, and the second argument is then returned.
    const float nan = std::nanf("");
    EXPECT_TRUE(std::isnan(qzMinf(1.0f, nan)));
    EXPECT_EQ(qzMinf(nan, 1.0f), 1.0f);
    EXPECT_TRUE(std::isnan(qzMaxf(1.0f, nan)));
    EXPECT_EQ(qzMaxf(3.0f, 2.0f), 3.0f);
    EXPECT_EQ(qzAbs(-2.5f), 2.5f);
}
