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
    qzMatrix4::Multiply(out, b, a);
    EXPECT_EQ(out.m[0][3], 10.0f);
}

TEST(qzMatrix4, QuaternionRotatesCounterClockwiseAboutItsAxis) {
    const qzQuat q = qzQuat::FromAxisAngle(qzVec3(0, 0, 1), 1.5707964f);
    const qzVec3 r = q.Rotate(qzVec3(1, 0, 0));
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
    EXPECT_EXIT(qzMatrix4::Multiply(a, a, b), ::testing::ExitedWithCode(255), "&out != &a");
}

#include "support/qzClipSpace.h"

TEST(qzMatrix4, CameraBuildersMapNearToDepth0AndFarTo1) {
    qzMatrix4 ortho;
    ortho.Ortho(40.0f, 24.0f, 16.0f, 128.0f);
    const qzClipPoint nearCorner = qzToClip(ortho, qzVec3(20, 12, 16));
    EXPECT_FLOAT_EQ(nearCorner.x, 1.0f);
    EXPECT_FLOAT_EQ(nearCorner.y, 1.0f);
    EXPECT_FLOAT_EQ(nearCorner.z, 0.0f);
    EXPECT_FLOAT_EQ(qzToClip(ortho, qzVec3(0, 0, 128)).z, 1.0f);

    qzMatrix4 persp;
    persp.Perspective(1.5707964f, 2.0f, 1.0f, 100.0f);
    const qzClipPoint atNear = qzToClip(persp, qzVec3(0, 0, 1));
    const qzClipPoint atFar = qzToClip(persp, qzVec3(0, 0, 100));
    EXPECT_NEAR(atNear.z / atNear.w, 0.0f, 1e-6f);
    EXPECT_NEAR(atFar.z / atFar.w, 1.0f, 1e-6f);
    // A 90-degree field of view: at distance 10 the top edge is 10 up, the right edge 20 across.
    const qzClipPoint edge = qzToClip(persp, qzVec3(20, 10, 10));
    EXPECT_NEAR(edge.x / edge.w, 1.0f, 1e-6f);
    EXPECT_NEAR(edge.y / edge.w, 1.0f, 1e-6f);
}

TEST(qzMatrix4, LookAtIsLeftHandedWithXRightAndYUp) {
    // Looking down +z from z = -10: x stays right, y up, and depth grows away from the eye.
    qzMatrix4 view;
    view.LookAt(qzVec3(1, 2, -10), qzVec3(1, 2, 0), qzVec3(0, 1, 0));
    const qzClipPoint p = qzToClip(view, qzVec3(4, 7, 5));
    EXPECT_FLOAT_EQ(p.x, 3.0f);
    EXPECT_FLOAT_EQ(p.y, 5.0f);
    EXPECT_FLOAT_EQ(p.z, 15.0f);
    EXPECT_FLOAT_EQ(p.w, 1.0f);

    // Looking down +x: the right axis is up x forward = -z.
    view.LookAt(qzVec3(0, 0, 0), qzVec3(5, 0, 0), qzVec3(0, 1, 0));
    const qzClipPoint q = qzToClip(view, qzVec3(3, 0, -2));
    EXPECT_FLOAT_EQ(q.x, 2.0f);
    EXPECT_FLOAT_EQ(q.z, 3.0f);
}
