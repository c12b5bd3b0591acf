/*
 * Fixes the conventions of matrices and quaternions: the right operand acts first, and translation
 * sits in the last column.
 */
#include "qzMatrix4.h"

#include <gtest/gtest.h>

#include "qzQuat.h"

TEST(qzMatrix4, MultiplyIsAThenBOnColumnVectors) {
    // a translates by (5, 0, 0); b scales x by 2. a x b scales first, then translates.
    qzMatrix4 a, b, out;
    a.SetIdentity();
    a.m[0][3] = 5.0f;
    b.SetIdentity();
    b.m[0][0] = 2.0f;
    qzMatrix4::Multiply(out, a, b);
    EXPECT_EQ(out.m[0][0], 2.0f);
    EXPECT_EQ(out.m[0][3], 5.0f);
    // With the operands swapped the translation is scaled too: 5 * 2 = 10.
    qzMatrix4::Multiply(out, b, a);
    EXPECT_EQ(out.m[0][3], 10.0f);
}

TEST(qzMatrix4, QuaternionRotatesCounterClockwiseAboutItsAxis) {
    const qzQuat q = qzQuat::FromAxisAngle(qzVec3(0, 0, 1), 1.5707964f);
    const qzVec3 r = q.Rotate(qzVec3(1, 0, 0));
    // Only near zero, because the angle is a rounded pi / 2.
    EXPECT_NEAR(r.x, 0.0f, 1e-6f);
    EXPECT_NEAR(r.y, 1.0f, 1e-6f);
    EXPECT_EQ(r.z, 0.0f);
    const qzVec3 same = qzQuat::FromAxisAngle(qzVec3(0, 1, 0), 0.0f).Rotate(qzVec3(1, 2, 3));
    EXPECT_EQ(same, qzVec3(1, 2, 3));
}

TEST(qzMatrix4DeathTest, MultiplyIntoAnOperandIsFatal) {
    qzMatrix4 a;
    a.SetIdentity();
    qzMatrix4 b = a;
    // Writing into an operand would overwrite elements that later sums still read.
    EXPECT_EXIT(qzMatrix4::Multiply(a, a, b), ::testing::ExitedWithCode(255), "&out != &a");
}
