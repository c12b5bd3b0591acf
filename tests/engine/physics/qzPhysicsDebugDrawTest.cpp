/*
 * Feeds shapes to the Box2D debug drawer and reads back the vertices it queues for the frame.
 * Outlines and segments go to a line list and solid circles to a triangle list, each with a fixed
 * capacity. The last test shows the path through a world, where a static switch decides whether an
 * update draws the fixtures.
 */
#include "qzPhysicsDebugDraw.h"

#include <gtest/gtest.h>

#include <box2d/box2d.h>

#include <memory>

#include "qzPhysicsComponent.h"
#include "qzPhysicsUtils.h"
#include "qzPhysicsWorld.h"

namespace {
// Segment i takes vertices 2i and 2i + 1, so v must hold at least 2i + 2 of them.
void ExpectLine(const qzShapeVertex* v, int i, const qzVec3& a, const qzVec3& b) {
    EXPECT_EQ(qzVec3(v[2 * i].x, v[2 * i].y, v[2 * i].z), a) << "segment " << i;
    EXPECT_EQ(qzVec3(v[2 * i + 1].x, v[2 * i + 1].y, v[2 * i + 1].z), b) << "segment " << i;
}

TEST(qzPhysicsDebugDraw, PolygonsAreClosedOutlines) {
    qzPhysicsDebugDraw draw;
    EXPECT_EQ(draw.GetFlags(), uint32_t(b2Draw::e_shapeBit));
    EXPECT_EQ(draw.GetShapeDraw().m_maxLineVerts, 8192u);
    EXPECT_EQ(draw.GetShapeDraw().m_maxTriangleVerts, 12288u);
    const b2Vec2 square[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    const b2Color colour(0.5f, 1.0f, 0.25f);
    draw.DrawPolygon(square, 4, colour);
    ASSERT_EQ(draw.GetShapeDraw().m_lineVertCount, 8u);
    const qzShapeVertex* v = draw.GetShapeDraw().GetLineVerts();
    ExpectLine(v, 0, qzVec3(0, 0, 0), qzVec3(1, 0, 0));
    ExpectLine(v, 1, qzVec3(1, 0, 0), qzVec3(1, 1, 0));
    ExpectLine(v, 2, qzVec3(1, 1, 0), qzVec3(0, 1, 0));
    ExpectLine(v, 3, qzVec3(0, 1, 0), qzVec3(0, 0, 0));
    // Channels are cut, not rounded: 0.5 * 255 = 127.5 gives 127.
    EXPECT_EQ(v[0].colour, 0x803FFF7Fu);  // red 127, green 255, blue 63, alpha 128
    // Two points still close: one segment out and one back bring 8 vertices to 12, in the buffer v
    // already points to. Fewer than two points draw nothing.
    draw.DrawSolidPolygon(square, 2, colour);
    ASSERT_EQ(draw.GetShapeDraw().m_lineVertCount, 12u);
    ExpectLine(v, 4, qzVec3(0, 0, 0), qzVec3(1, 0, 0));
    ExpectLine(v, 5, qzVec3(1, 0, 0), qzVec3(0, 0, 0));
    EXPECT_EQ(v[8].colour, 0xFF3FFF7Fu);
    draw.DrawPolygon(square, 1, colour);
    draw.DrawSolidPolygon(square, 0, colour);
    EXPECT_EQ(draw.GetShapeDraw().m_lineVertCount, 12u);
    EXPECT_EQ(draw.GetShapeDraw().m_triangleVertCount, 0u);
}

TEST(qzPhysicsDebugDraw, SegmentsTransformsAndCirclesInBothPlanes) {
    qzPhysicsDebugDraw draw;
    draw.m_xzPlane = 1;
    draw.DrawSegment(b2Vec2(1, 2), b2Vec2(3, 4), b2Color(1, 1, 1));
    const qzShapeVertex* v = draw.GetShapeDraw().GetLineVerts();
    ExpectLine(v, 0, qzVec3(1, 0, 2), qzVec3(3, 0, 4));
    EXPECT_EQ(v[0].colour, 0xFFFFFFFFu);
    draw.m_xzPlane = 0;
    draw.DrawTransform(b2Transform(b2Vec2(0, 0), b2Rot(0.0f)));
    ExpectLine(v, 1, qzVec3(0, 0, 0), qzVec3(0.4f, 0, 0));
    EXPECT_EQ(v[2].colour, 0xFF0000FFu);
    ExpectLine(v, 2, qzVec3(0, 0, 0), qzVec3(0, 0.4f, 0));
    EXPECT_EQ(v[4].colour, 0xFF00FF00u);
    draw.DrawCircle(b2Vec2(1, 1), 0.5f, b2Color(0, 0, 1));
    // One segment and two axes made 6 vertices; the circle adds 21 segments, or 42. The solid one
    // adds 21 triangles and no lines, hence the 48 below.
    EXPECT_EQ(draw.GetShapeDraw().m_lineVertCount, 6u + 42u);
    draw.DrawSolidCircle(b2Vec2(1, 1), 0.5f, b2Vec2(1, 0), b2Color(0, 0, 1));
    EXPECT_EQ(draw.GetShapeDraw().m_triangleVertCount, 63u);
    draw.Update(0.0f);
    EXPECT_EQ(draw.GetShapeDraw().m_lineVertCount, 0u);
    EXPECT_EQ(draw.GetShapeDraw().GetLastLineVertCount(), 48u);
}

TEST(qzPhysicsDebugDraw, AFullFrameDropsWhatDoesNotFit) {
    qzPhysicsDebugDraw draw;
    for (int i = 0; i < 5000; ++i) draw.DrawSegment(b2Vec2(0, 0), b2Vec2(1, 1), b2Color(1, 0, 0));
    EXPECT_EQ(draw.GetShapeDraw().m_lineVertCount, 8192u);
    for (int i = 0; i < 200; ++i) draw.DrawSolidCircle(b2Vec2(0, 0), 1.0f, b2Vec2(1, 0), b2Color(1, 0, 0));
    // 12288 / 63 leaves room for 195 whole circles and 3 spare vertices; a circle that does not
    // fit is dropped entirely, not cut.
    EXPECT_EQ(draw.GetShapeDraw().m_triangleVertCount, 195u * 63u);
}

TEST(qzPhysicsDebugDraw, TheWorldDrawsItsFixturesWhileTheSwitchIsOn) {
    qzPhysicsWorld world(qzVec3(0.0f, -32.0f, 0.0f));
    std::unique_ptr<qzPhysicsComponent> box(qzPhysicsUtils::CreateBox(
        &world, qzVec3(1.0f, 1.0f, 0.0f), qzVec3(), nullptr, 1.0f, 1, true));
    qzShapeDraw& shapes = world.GetDebugDraw()->GetShapeDraw();
    world.Update(1.0f / 60.0f);
    EXPECT_EQ(shapes.GetLastLineVertCount(), 0u);
    // The switch is static, so it would stay on for later tests; it goes off again right after the
    // one update, before the assertion.
    qzPhysicsWorld::s_drawDebug = true;
    world.Update(1.0f / 60.0f);
    qzPhysicsWorld::s_drawDebug = false;
    EXPECT_EQ(shapes.GetLastLineVertCount(), 8u);
    world.Update(1.0f / 60.0f);
    EXPECT_EQ(shapes.GetLastLineVertCount(), 0u);
}
}  // namespace
