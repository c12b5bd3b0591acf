/*
 * Checks the box with shapes small enough to work out by hand, mainly at the borders where a
 * comparison could go either way: touching surfaces, equal depths and zero thickness. Boxes are
 * built from a centre and half extents. The random sampling tests seed the shared generator first,
 * so their draws are the same on each run.
 */
#include "qzBox.h"

#include <gtest/gtest.h>

#include <cmath>

#include "qzOrientedBox.h"
#include "qzRandom.h"

namespace {
qzBox MakeBox(qzVec3 centre, float hx, float hy, float hz) {
    qzBox box;
    box.Set(centre, hx, hy, hz);
    return box;
}
}  // namespace

TEST(qzBox, SurfaceCountsAsInsideAndTouchingBoxesOverlap) {
    // The box runs from 0 to 2 on each axis, so x = 2 lies on its surface.
    const qzBox box = MakeBox(qzVec3(1, 1, 1), 1, 1, 1);
    EXPECT_TRUE(box.ContainsPoint(qzVec3(2, 1.5f, 0)));
    EXPECT_FALSE(box.ContainsPoint(qzVec3(2.001f, 1, 1)));
    // The centres are 2 apart, equal to the sum of the half extents, so the faces just meet.
    EXPECT_TRUE(box.Overlaps(MakeBox(qzVec3(3, 1, 1), 1, 1, 1)));
    EXPECT_FALSE(box.Overlaps(MakeBox(qzVec3(3.01f, 1, 1), 1, 1, 1)));
    // 1.5 + 0.5 reaches 2 and is flush with the face; with 0.6 it reaches 2.1 and sticks out.
    EXPECT_TRUE(box.ContainsBox(MakeBox(qzVec3(1.5f, 1, 1), 0.5f, 1, 1)));
    EXPECT_FALSE(box.ContainsBox(MakeBox(qzVec3(1.5f, 1, 1), 0.6f, 1, 1)));
}

TEST(qzBox, SegmentTouchingOnlyACornerOverlaps) {
    const qzBox box = MakeBox(qzVec3(0, 0, 0), 1, 1, 1);
    EXPECT_TRUE(box.SegmentOverlaps(qzVec3(1, 1, 1), qzVec3(3, 3, 3)));
    // Along this segment x + y is 3, while the box reaches at most 2, although the ranges overlap
    // on each axis taken alone.
    EXPECT_FALSE(box.SegmentOverlaps(qzVec3(0, 3, 0), qzVec3(3, 0, 0)));
    EXPECT_TRUE(box.SegmentOverlaps(qzVec3(0, 2, 0), qzVec3(2, 0, 0)));  // passes through the edge (1, 1)
    EXPECT_TRUE(box.SegmentOverlaps(qzVec3(-5, 0.5f, 0), qzVec3(5, 0.5f, 0)));
    EXPECT_FALSE(box.SegmentOverlaps(qzVec3(-5, 1.5f, 0), qzVec3(5, 1.5f, 0)));
}

TEST(qzBox, CornersSetMinSetMaxAndMerge) {
    qzBox box;
    box.FromCorners(qzVec3(-1, 0, 2), qzVec3(3, 4, 2));
    EXPECT_EQ(box.m_centre, qzVec3(1, 2, 2));
    EXPECT_EQ(box.m_halfExtents, qzVec3(2, 2, 0));

    // Moving one corner must leave the opposite one in place, so both the centre and the half
    // extents change.
    box.SetMin(qzVec3(-3, -2, 0));
    EXPECT_EQ(box.GetMax(), qzVec3(3, 4, 2));
    EXPECT_EQ(box.GetMin(), qzVec3(-3, -2, 0));
    box.SetMax(qzVec3(5, 6, 4));
    EXPECT_EQ(box.GetMin(), qzVec3(-3, -2, 0));
    EXPECT_EQ(box.GetMax(), qzVec3(5, 6, 4));

    qzBox other = MakeBox(qzVec3(10, 0, 0), 1, 1, 1);
    const qzBox before = box;
    // The union is written to the argument, and the box it is called on stays as it was. On x, -3
    // to 5 joined with 9 to 11 gives -3 to 11.
    box.Merge(other);
    EXPECT_FALSE(box != before);
    EXPECT_EQ(other.GetMin(), qzVec3(-3, -2, -1));
    EXPECT_EQ(other.GetMax(), qzVec3(11, 6, 4));
}

TEST(qzBox, NotEqualIgnoresTheKindWord) {
    qzBox a = MakeBox(qzVec3(1, 2, 3), 1, 1, 1);
    qzBox b = a;
    b.m_kind = 1;
    EXPECT_FALSE(a != b);
    b.m_halfExtents.z = 2;
    EXPECT_TRUE(a != b);
}

TEST(qzBox, ClosestPointClampsPerAxis) {
    const qzBox box = MakeBox(qzVec3(0, 0, 0), 1, 2, 3);
    // 5 is cut to 1 and -5 to -2, while 1 already lies within 3 and is kept.
    EXPECT_EQ(box.ClosestPoint(qzVec3(5, -5, 1)), qzVec3(1, -2, 1));
}

TEST(qzBox, PushOutNormalPicksTheShallowestAxis) {
    struct Case {
        qzVec3 half, point, normal;
    };
    // The depth on an axis is its half extent less the point's distance from the centre. In the
    // second row these are 1, 0.1 and 0.5, so y wins, and its sign follows the point.
    const Case cases[] = {
        {{1, 1, 1}, {0, 0, 0}, {1, 0, 0}},          // ties go to x, and a zero offset counts as positive
        {{1, 1, 1}, {0, -0.9f, 0.5f}, {0, -1, 0}},  // y is shallowest, below the centre
        {{2, 1, 1}, {0, 0, 0}, {0, 1, 0}},          // y and z tie: y wins
        {{3, 3, 1}, {0, 0, -0.1f}, {0, 0, -1}},
    };
    for (const Case& c : cases) {
        const qzBox box = MakeBox(qzVec3(), c.half.x, c.half.y, c.half.z);
        const qzVec3 n = box.PushOutNormal(c.point);
        EXPECT_EQ(n, c.normal) << "point (" << c.point.x << ", " << c.point.y << ", " << c.point.z << ") gave ("
                               << n.x << ", " << n.y << ", " << n.z << ")";
    }
}

TEST(qzBox, RandomPointsStayInsideAndPointAway) {
    g_random.Seed(21);
    // The zero half extent on z also checks that a flat box still yields points inside it and a
    // direction of unit length.
    const qzBox box = MakeBox(qzVec3(5, 5, 0), 2, 1, 0);
    for (int i = 0; i < 200; ++i) {
        qzVec3 direction;
        const qzVec3 p = box.RandomPoint(direction);
        ASSERT_TRUE(box.ContainsPoint(p));
        ASSERT_NEAR(qzVec3Length(direction), 1.0f, 1e-5f);
    }
}

TEST(qzBox, FlatBoxNeverGivesASurfacePointOnItsZeroAxis) {
    g_random.Seed(4);
    const qzBox flat = MakeBox(qzVec3(0, 0, 0), 2, 1, 0);
    bool faces[4] = {};
    for (int i = 0; i < 500; ++i) {
        qzVec3 normal;
        const qzVec3 p = flat.RandomSurfacePoint(0.0f, normal);
        ASSERT_EQ(normal.z, 0.0f);
        ASSERT_EQ(p.z, 0.0f);
        ASSERT_TRUE(flat.ContainsPoint(p));
        // Works out the chosen face from the normal, so that the point can be checked against that
        // face's plane.
        const int face = normal.x > 0 ? 0 : normal.x < 0 ? 1 : normal.y > 0 ? 2 : 3;
        faces[face] = true;
        if (face < 2) ASSERT_EQ(std::fabs(p.x), 2.0f);
        else ASSERT_EQ(std::fabs(p.y), 1.0f);
    }
    for (int f = 0; f < 4; ++f) EXPECT_TRUE(faces[f]) << "face " << f << " never chosen";

    // The same rule with the flat axis on x, so it does not depend on z being the last axis.
    const qzBox wall = MakeBox(qzVec3(0, 0, 0), 0, 1, 1);
    for (int i = 0; i < 100; ++i) {
        qzVec3 normal;
        wall.RandomSurfacePoint(0.1f, normal);
        ASSERT_EQ(normal.x, 0.0f);
    }
}

TEST(qzBox, OverlapsOrientedBoxUsesTheTurnedShape) {
    const qzBox box = MakeBox(qzVec3(0, 0, 0), 1, 1, 1);
    qzOrientedBox diamond;
    // A unit box turned 45 degrees about z reaches sqrt(2) from its centre along x.
    diamond.Set(qzVec3(1, 1, 1), qzVec3(2.3f, 0, 0), qzQuat::FromAxisAngle(qzVec3(0, 0, 1), 0.7853982f));
    // The box reaches 1 and the turned one 1.414, together 2.414, so they overlap at 2.3 but not
    // at 2.5. Without the turn they would reach just 2 and miss at 2.3.
    EXPECT_TRUE(box.OverlapsOrientedBox(diamond));
    diamond.m_centre.x = 2.5f;
    EXPECT_FALSE(box.OverlapsOrientedBox(diamond));
}
