/*
 * Checks overlap and enclosing bounds for boxes turned about z. With half extents of 1, two
 * unturned boxes touch when their centres are 2 apart, and touching counts as overlap.
 */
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
    // 2.45 lies just past the corner's reach of 2.414, so even the turned box misses.
    EXPECT_FALSE(qzOrientedBox::Overlaps(UnitBoxAt(0, 0), UnitBoxAt(2.45f, 0.7853982f)));
}

TEST(qzOrientedBox, TurnedBoundsNeverHaveNegativeHalfExtents) {
    qzOrientedBox box;
    box.Set(qzVec3(2, 1, 0.5f), qzVec3(3, 4, 5), qzQuat::FromAxisAngle(qzVec3(0, 0, 1), 1.5707964f));
    // A quarter turn swaps the x and y half extents, 2 and 1. Turned axes can have negative
    // components, yet the extents must come out positive.
    const qzBox bounds = box.RotatedHalfExtents();
    EXPECT_EQ(bounds.m_kind, 0u);
    EXPECT_EQ(bounds.m_centre, qzVec3(3, 4, 5));
    EXPECT_NEAR(bounds.m_halfExtents.x, 1.0f, 1e-6f);
    EXPECT_NEAR(bounds.m_halfExtents.y, 2.0f, 1e-6f);
    EXPECT_NEAR(bounds.m_halfExtents.z, 0.5f, 1e-6f);
}
