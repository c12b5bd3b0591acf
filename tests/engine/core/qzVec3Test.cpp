/*
 * Exercises the vector helpers where a convention decides the answer: zero length, parallel
 * inputs, operand order and NaN. Inputs are small round numbers, so the expected results can be
 * worked out by hand.
 */
#include "qzVec3.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(qzVec3, NormalizeOfZeroLeavesOutAloneAndCopyingFormGivesZero) {
    qzVec3 out(5.0f, 6.0f, 7.0f);
    // The out form answers the length it measured; 0 tells the caller that out was not written.
    EXPECT_EQ(qzVec3Normalize(qzVec3(), out), 0.0f);
    EXPECT_EQ(out, qzVec3(5.0f, 6.0f, 7.0f));
    EXPECT_EQ(qzVec3Normalize(qzVec3()), qzVec3());

    // The length is sqrt(9 + 16) = 5, so the components become 3/5 and 4/5.
    EXPECT_EQ(qzVec3Normalize(qzVec3(0.0f, 3.0f, 4.0f), out), 5.0f);
    EXPECT_EQ(out, qzVec3(0.0f, 0.6f, 0.8f));
}

TEST(qzVec3, CrossNormalizedIsBCrossAOrTheFallbackForParallelInputs) {
    const qzVec3 fallback(0.0f, 0.0f, -7.0f);
    qzVec3 out;
    // b x a with a = x, b = y is -z.
    qzVec3CrossNormalized(qzVec3(1, 0, 0), qzVec3(0, 2, 0), out, fallback);
    EXPECT_EQ(out, qzVec3(0.0f, 0.0f, -1.0f));
    // The second vector is twice the first, so the cross product is zero and has no direction. The
    // fallback comes back as given, still of length 7.
    qzVec3CrossNormalized(qzVec3(1, 2, 3), qzVec3(2, 4, 6), out, fallback);
    EXPECT_EQ(out, fallback);
}

TEST(qzVec3, BuildBasisGivesAUnitVectorPerpendicularToV) {
    qzVec3 out;
    qzVec3BuildBasis(out, qzVec3(0, 0, 2), qzVec3(1, 0, 0), qzVec3(0, 1, 0));
    EXPECT_FLOAT_EQ(qzVec3Length(out), 1.0f);
    EXPECT_EQ(qzVec3Dot(out, qzVec3(0, 0, 1)), 0.0f);
}

TEST(qzVec3, MinMaxTakeAOnUnorderedComponents) {
    // Comparisons with NaN are false, so both functions must fall through to a's component.
    const float nan = std::nanf("");
    const qzVec3 lo = qzVec3Min(qzVec3(nan, 1, 5), qzVec3(0, 2, 4));
    const qzVec3 hi = qzVec3Max(qzVec3(nan, 1, 5), qzVec3(0, 2, 4));
    EXPECT_TRUE(std::isnan(lo.x));
    EXPECT_TRUE(std::isnan(hi.x));
    EXPECT_EQ(lo.y, 1.0f);
    EXPECT_EQ(lo.z, 4.0f);
    EXPECT_EQ(hi.y, 2.0f);
    EXPECT_EQ(hi.z, 5.0f);
}

TEST(qzVec3, LerpAndDistances) {
    // x is 2 + 0.25 * (4 - 2) = 2.5 and y is 4 + 0.25 * (0 - 4) = 3.
    EXPECT_EQ(qzVec3Lerp(qzVec3(2, 4, 6), qzVec3(4, 0, 6), 0.25f), qzVec3(2.5f, 3.0f, 6.0f));
    EXPECT_EQ(qzVec3DistanceSquared(qzVec3(1, 1, 1), qzVec3(4, 5, 1)), 25.0f);
    EXPECT_EQ(qzVec3Distance(qzVec3(1, 1, 1), qzVec3(4, 5, 1)), 5.0f);
}
