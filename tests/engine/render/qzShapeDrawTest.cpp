/*
 * Checks a shape drawer that collects debug vertices on the CPU during a frame and hands them to a
 * render object on Update. The plain tests create no device and look at vertex lists and geometry;
 * the fixture tests create one and look at the vertex buffers, the pass's object list and the GL
 * state. Shapes are added first, then Update passes them on and empties the lists, and a pass
 * draws them after that.
 */
#include "qzShapeDraw.h"

#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include <cstring>

#include "qzBox.h"
#include "qzOrientedBox.h"
#include "qzRenderDevice.h"
#include "qzRenderPass.h"
#include "qzVertexBuffer.h"
#include "support/qzRenderTestEnv.h"

TEST(qzShapeDraw, BoxGeometryAndVertexCounts) {
    // The capacities count shapes, not vertices: 8 triangles hold 24 vertices and 16 lines hold
    // 32.
    qzShapeDraw shapes(nullptr, 8, 16);
    qzBox box;
    box.Set(qzVec3(0.0f, 0.0f, 5.0f), 1.0f, 2.0f, 3.0f);
    shapes.DrawBox(box, 0xFF0000FFu, true);
    shapes.DrawBox(box, 0xFF0000FFu, false);
    EXPECT_EQ(shapes.m_triangleVertCount, 6u);
    EXPECT_EQ(shapes.m_lineVertCount, 8u);
    const qzShapeVertex* t = shapes.GetTriangleVerts();
    // The box's sizes are half extents, so x runs from -1 to 1 and y from -2 to 2, and the filled
    // face sits at z = 5 - 3 = 2. The two triangles share the diagonal from (-1, 2) to (1, -2).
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
    // The last argument picks the line list here, while in the Draw calls it means filled.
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
    // The depth bias is added to z alone; x and y are taken over as given.
    EXPECT_FLOAT_EQ(object.GetZ(), object.m_depthBias + 4.0f);
}

TEST(qzShapeDraw, CircleVertexCountsAndAxisBasis) {
    qzShapeDraw shapes(nullptr, 21, 21);
    qzCircle circle;
    circle.m_centre = qzVec3(1.0f, 2.0f, 3.0f);
    circle.m_radius = 2.0f;
    circle.m_axis = qzVec3(0.0f, 0.0f, 1.0f);
    // The outline's 21 segments make 42 vertices and the filled circle's 21 triangles make 63, so
    // both lists are exactly full.
    shapes.DrawCircle(circle, 0, false);
    shapes.DrawCircle(circle, 0, true);
    EXPECT_EQ(shapes.m_lineVertCount, 42u);
    EXPECT_EQ(shapes.m_triangleVertCount, 63u);
    const qzShapeVertex& start = shapes.GetLineVerts()[0];
    EXPECT_FLOAT_EQ(start.x, -1.0f) << "axis z starts at centre - (radius, 0, 0)";
    EXPECT_FLOAT_EQ(start.y, 2.0f);
    EXPECT_FLOAT_EQ(start.z, 3.0f);

    // Empties the lists so that index 0 is the new circle's first vertex, at z = 3 + 2 = 5.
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
    // The long edge is x + y = 4: (2, 2) lies on it and counts as inside, while 2.01 + 2.01 = 4.02
    // is just past it.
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
    // A second Release must do no harm, but adding a vertex after it stops at the initialized
    // check.
    shapes.Release();
    shapes.Release();
    EXPECT_DEATH(shapes.AddVertex(0, 0, 0, 0, true), "m_initialized");
}

namespace {
using qzShapeDrawGpuTest = qzRenderTestEnv;
}

TEST_F(qzShapeDrawGpuTest, UpdateUploadsOnceAndEmptyFramesClearTheBuffer) {
    CreateDevice();
    qzShapeDraw shapes(qzRenderPass::Get(qzRenderPass::kPass_WorldDebug), 0, 4);
    EXPECT_EQ(shapes.GetShapeObject().m_triangleBuffer, nullptr) << "no triangles, no triangle buffer";
    const qzVertexBuffer* lines = shapes.GetShapeObject().m_lineBuffer;
    ASSERT_NE(lines, nullptr);
    EXPECT_EQ(lines->GetSize(), 8u * sizeof(qzShapeVertex));

    shapes.AddVertex(0, 0, 0, 1, true);
    shapes.AddVertex(1, 1, 0, 1, true);
    shapes.Update(0.0f);
    EXPECT_EQ(lines->m_vertexCount, 2u);
    EXPECT_EQ(memcmp(lines->GetBuffer(), shapes.GetLineVerts(), 2 * sizeof(qzShapeVertex)), 0);
    shapes.Update(0.0f);
    EXPECT_EQ(lines->m_vertexCount, 0u) << "last frame's line stayed";
    // With nothing added this frame or the last, the buffer is not touched.
    const_cast<qzVertexBuffer*>(lines)->m_vertexCount = 7;
    // The 7 is a mark that no upload of an empty list would leave: had Update touched the buffer,
    // the count would be 0.
    shapes.Update(0.0f);
    EXPECT_EQ(lines->m_vertexCount, 7u);
    const_cast<qzVertexBuffer*>(lines)->m_vertexCount = 0;

    EXPECT_EQ(&shapes.GetShapeObject(), qzRenderPass::Get(qzRenderPass::kPass_WorldDebug)->m_objects.GetFirst());
    // Setting no pass takes the object out of the list that the constructor put it in.
    shapes.SetRenderPass(nullptr);
    EXPECT_TRUE(qzRenderPass::Get(qzRenderPass::kPass_WorldDebug)->m_objects.IsEmpty());
    shapes.Release();
    EXPECT_EQ(shapes.GetShapeObject().m_lineBuffer, nullptr);
}

TEST_F(qzShapeDrawGpuTest, DrawLeavesThePassStateAsItFoundIt) {
    qzRenderDevice* device = CreateDevice();
    qzRenderPass* world = qzRenderPass::Get(qzRenderPass::kPass_World);  // blending off
    qzShapeDraw shapes(world, 2, 2);
    shapes.GetShapeObject().m_stencilMasked = 1;
    qzBox box;
    box.Set(qzVec3(0.0f, 0.0f, 0.0f), 1.0f, 1.0f, 0.0f);
    shapes.DrawBox(box, 0xff00ff00, true);
    shapes.AddVertex(0, 0, 0, 0xff00ff00, true);
    shapes.AddVertex(1, 0, 0, 0xff00ff00, true);
    // Must come before the draw, because Update copies the collected vertices into the buffers.
    shapes.Update(0.0f);
    device->Render(0.0f);
    qzRenderPass::Draw(world);
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_FALSE(glIsEnabled(GL_STENCIL_TEST));
}
