#include "qzShapeDraw.h"

#include <gtest/gtest.h>

#include "qzBox.h"
#include "qzOrientedBox.h"

TEST(qzShapeDraw, BoxGeometryAndVertexCounts) {
    qzShapeDraw shapes(nullptr, 8, 16);
    qzBox box;
    box.Set(qzVec3(0.0f, 0.0f, 5.0f), 1.0f, 2.0f, 3.0f);
    shapes.DrawBox(box, 0xFF0000FFu, true);
    shapes.DrawBox(box, 0xFF0000FFu, false);
    EXPECT_EQ(shapes.m_triangleVertCount, 6u);
    EXPECT_EQ(shapes.m_lineVertCount, 8u);
    const qzShapeVertex* t = shapes.GetTriangleVerts();
    const float expected[6][2] = {{-1, 2}, {1, 2}, {1, -2}, {-1, -2}, {1, -2}, {-1, 2}};
    for (int i = 0; i < 6; ++i) {
        EXPECT_FLOAT_EQ(t[i].x, expected[i][0]) << "vertex " << i;
        EXPECT_FLOAT_EQ(t[i].y, expected[i][1]) << "vertex " << i;
        EXPECT_FLOAT_EQ(t[i].z, 2.0f) << "vertex " << i;
        EXPECT_EQ(t[i].colour, 0xFF0000FFu);
    }
    qzOrientedBox obox;
    obox.CopyWithIdentity(box);
    shapes.DrawOrientedBox(obox, 0, false);
    EXPECT_EQ(shapes.m_lineVertCount, 16u);
    shapes.Update(0.0f);
    shapes.DrawOrientedBox(obox, 0, true);
    EXPECT_EQ(shapes.m_triangleVertCount, 12u);
}

TEST(qzShapeDraw, UpdateHandsOverTheFrameAndEmptiesTheLists) {
    qzShapeDraw shapes(nullptr, 0, 4);
    shapes.AddVertex(0, 0, 0, 1, true);
    shapes.AddVertex(1, 1, 0, 1, true);
    shapes.Update(1.0f / 60.0f);
    EXPECT_EQ(shapes.GetLastLineVertCount(), 2u);
    EXPECT_EQ(shapes.m_lineVertCount, 0u);
    shapes.Update(1.0f / 60.0f);
    EXPECT_EQ(shapes.GetLastLineVertCount(), 0u) << "last frame's shapes disappear";
    shapes.SetPosition(qzVec3(2.0f, 3.0f, 4.0f));
    const qzRenderObjectShape& object = shapes.GetShapeObject();
    EXPECT_FLOAT_EQ(object.GetX(), 2.0f);
    EXPECT_FLOAT_EQ(object.GetY(), 3.0f);
    EXPECT_FLOAT_EQ(object.GetZ(), object.m_depthBias + 4.0f);
}

TEST(qzShapeDraw, CircleVertexCountsAndAxisBasis) {
    qzShapeDraw shapes(nullptr, 21, 21);
    qzCircle circle;
    circle.m_centre = qzVec3(1.0f, 2.0f, 3.0f);
    circle.m_radius = 2.0f;
    circle.m_axis = qzVec3(0.0f, 0.0f, 1.0f);
    shapes.DrawCircle(circle, 0, false);
    shapes.DrawCircle(circle, 0, true);
    EXPECT_EQ(shapes.m_lineVertCount, 42u);
    EXPECT_EQ(shapes.m_triangleVertCount, 63u);
    const qzShapeVertex& start = shapes.GetLineVerts()[0];
    EXPECT_FLOAT_EQ(start.x, -1.0f) << "axis z starts at centre - (radius, 0, 0)";
    EXPECT_FLOAT_EQ(start.y, 2.0f);
    EXPECT_FLOAT_EQ(start.z, 3.0f);

    shapes.Update(0.0f);
    circle.m_axis = qzVec3(0.0f, 1.0f, 0.0f);  // parallel to the helper axis: the fallback e1 = (0, 0, 1)
    shapes.DrawCircle(circle, 0, false);
    EXPECT_FLOAT_EQ(shapes.GetLineVerts()[0].z, 5.0f);
}

TEST(qzShapeDraw, TriangleContainment) {
    qzTriangle t;
    qzTriangle::Set(t, qzVec3(0, 0, 0), qzVec3(4, 0, 0), qzVec3(0, 4, 0));
    EXPECT_EQ(t.m_kind, 5u);
    EXPECT_TRUE(qzTriangle::ContainsPoint(t, qzVec3(0, 0, 0)));
    EXPECT_TRUE(qzTriangle::ContainsPoint(t, qzVec3(2, 2, 0)));
    EXPECT_FALSE(qzTriangle::ContainsPoint(t, qzVec3(2.01f, 2.01f, 0)));
    qzTriangle line;
    qzTriangle::Set(line, qzVec3(0, 0, 0), qzVec3(1, 1, 0), qzVec3(2, 2, 0));
    EXPECT_TRUE(qzTriangle::ContainsPoint(line, qzVec3(50, -3, 0))) << "a degenerate triangle contains everything";
}

TEST(qzShapeDrawDeathTest, AddingBeyondCapacityStops) {
    qzShapeDraw shapes(nullptr, 0, 4);
    qzTriangle t;
    EXPECT_DEATH(shapes.DrawTriangle(t, 0, true), "m_triangleVertCount < m_maxTriangleVerts");
    shapes.Release();
    shapes.Release();
    EXPECT_DEATH(shapes.AddVertex(0, 0, 0, 0, true), "m_initialized");
}
