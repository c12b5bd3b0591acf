#include "qzOrientedBox.h"

#include <gtest/gtest.h>

namespace {
qzOrientedBox UnitBoxAt(float x, float angle) {
    qzOrientedBox box;
    box.Set(qzVec3(1, 1, 1), qzVec3(x, 0, 0), qzQuat::FromAxisAngle(qzVec3(0, 0, 1), angle));
    return box;
}
}  // namespace

TEST(qzOrientedBox, TouchingBoxesOverlap) {
    EXPECT_TRUE(qzOrientedBox::Overlaps(UnitBoxAt(0, 0), UnitBoxAt(2.0f, 0)));
    EXPECT_FALSE(qzOrientedBox::Overlaps(UnitBoxAt(0, 0), UnitBoxAt(2.001f, 0)));
}

TEST(qzOrientedBox, TurnedCornerReachesWhereFacesDoNot) {
    // The turned box's corner reaches 1 + sqrt(2) = 2.414 along x, its faces only 2.
    EXPECT_TRUE(qzOrientedBox::Overlaps(UnitBoxAt(0, 0), UnitBoxAt(2.4f, 0.7853982f)));
    EXPECT_FALSE(qzOrientedBox::Overlaps(UnitBoxAt(0, 0), UnitBoxAt(2.4f, 0)));
    EXPECT_FALSE(qzOrientedBox::Overlaps(UnitBoxAt(0, 0), UnitBoxAt(2.45f, 0.7853982f)));
}

TEST(qzOrientedBox, TurnedBoundsNeverHaveNegativeHalfExtents) {
    qzOrientedBox box;
    box.Set(qzVec3(2, 1, 0.5f), qzVec3(3, 4, 5), qzQuat::FromAxisAngle(qzVec3(0, 0, 1), 1.5707964f));
    const qzBox bounds = box.RotatedHalfExtents();
    EXPECT_EQ(bounds.m_kind, 0u);
    EXPECT_EQ(bounds.m_centre, qzVec3(3, 4, 5));
    EXPECT_NEAR(bounds.m_halfExtents.x, 1.0f, 1e-6f);
    EXPECT_NEAR(bounds.m_halfExtents.y, 2.0f, 1e-6f);
    EXPECT_NEAR(bounds.m_halfExtents.z, 0.5f, 1e-6f);
}

TEST(qzOrientedBox, CornersFollowTheRotation) {
    // A quarter turn about z carries local +x onto world +y.
    qzOrientedBox box;
    box.Set(qzVec3(2, 1, 0.5f), qzVec3(10, 20, 30), qzQuat::FromAxisAngle(qzVec3(0, 0, 1), 1.5707964f));
    qzVec3 corners[qzOrientedBox::kCornerCount];
    qzOrientedBox::ComputeCorners(box, corners);
    const qzVec3 expected[qzOrientedBox::kCornerCount] = {
        {11, 18, 29.5f}, {11, 22, 29.5f}, {9, 18, 29.5f}, {9, 22, 29.5f},
        {11, 18, 30.5f}, {11, 22, 30.5f}, {9, 18, 30.5f}, {9, 22, 30.5f},
    };
    for (int i = 0; i < qzOrientedBox::kCornerCount; ++i) {
        EXPECT_NEAR(corners[i].x, expected[i].x, 1e-5f) << "corner " << i;
        EXPECT_NEAR(corners[i].y, expected[i].y, 1e-5f) << "corner " << i;
        EXPECT_NEAR(corners[i].z, expected[i].z, 1e-5f) << "corner " << i;
    }
}

TEST(qzOrientedBox, TrianglesCoverEveryFaceFacingOutward) {
    qzOrientedBox box;
    box.Set(qzVec3(1, 2, 3), qzVec3(5, -4, 2), qzQuat::FromAxisAngle(qzVec3(0.6f, 0.0f, 0.8f), 0.9f));
    qzVec3 v[qzOrientedBox::kTriangleVertexCount];
    qzOrientedBox::ComputeTriangles(box, v);
    float area = 0.0f;
    for (int t = 0; t < qzOrientedBox::kTriangleVertexCount / 3; ++t) {
        const qzVec3& a = v[3 * t];
        const qzVec3 n = qzVec3Cross(v[3 * t + 1] - a, v[3 * t + 2] - a);
        const qzVec3 middle = (a + v[3 * t + 1] + v[3 * t + 2]) * (1.0f / 3.0f);
        EXPECT_GT(qzVec3Dot(n, middle - box.m_centre), 0.0f) << "triangle " << t << " faces inward";
        area += qzVec3Length(n) * 0.5f;
    }
    // 2 x (2x4 + 2x6 + 4x6) for half extents 1, 2, 3: every face covered exactly once.
    EXPECT_NEAR(area, 88.0f, 1e-3f);
}
