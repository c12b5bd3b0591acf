#include "qzPhysicsDebugDraw.h"

#include "qzRenderPass.h"

namespace {
constexpr uint32_t kCircleOutlineVerts = 42;
constexpr uint32_t kCircleFilledVerts = 63;
constexpr float kAxisLength = 0.4f;
}  // namespace

qzPhysicsDebugDraw::qzPhysicsDebugDraw() {
    SetFlags(e_shapeBit);
    m_shapeDraw.Init(qzRenderPass::Get(qzRenderPass::kPass_WorldDebug), kMaxTriangles, kMaxLines);
}

qzPhysicsDebugDraw::~qzPhysicsDebugDraw() { m_shapeDraw.Release(); }

uint32_t qzPhysicsDebugDraw::ToColour(const b2Color& colour, uint8_t alpha) {
    auto byte = [](float value) { return uint32_t(int32_t(value * 255.0f)) & 0xFFu; };
    return byte(colour.r) | (byte(colour.g) << 8) | (byte(colour.b) << 16) | (uint32_t(alpha) << 24);
}

bool qzPhysicsDebugDraw::HasRoom(uint32_t lineVerts, uint32_t triangleVerts) const {
    return m_shapeDraw.m_lineVertCount + lineVerts <= m_shapeDraw.m_maxLineVerts &&
           m_shapeDraw.m_triangleVertCount + triangleVerts <= m_shapeDraw.m_maxTriangleVerts;
}

void qzPhysicsDebugDraw::Line(const qzVec3& a, const qzVec3& b, uint32_t colour) {
    if (!HasRoom(2, 0)) return;
    m_shapeDraw.AddVertex(a.x, a.y, a.z, colour, true);
    m_shapeDraw.AddVertex(b.x, b.y, b.z, colour, true);
}

void qzPhysicsDebugDraw::Outline(const b2Vec2* vertices, int32 count, uint32_t colour) {
    if (count < 2) return;
    qzVec3 previous = Map(vertices[0]);
    for (int32 i = 1; i < count; ++i) {
        const qzVec3 next = Map(vertices[i]);
        Line(previous, next, colour);
        previous = next;
    }
    Line(previous, Map(vertices[0]), colour);
}

void qzPhysicsDebugDraw::DrawPolygon(const b2Vec2* vertices, int32 count, const b2Color& colour) {
    Outline(vertices, count, ToColour(colour, 128));
}

void qzPhysicsDebugDraw::DrawSolidPolygon(const b2Vec2* vertices, int32 count, const b2Color& colour) {
    Outline(vertices, count, ToColour(colour, 255));
}

void qzPhysicsDebugDraw::DrawCircle(const b2Vec2& centre, float radius, const b2Color& colour) {
    if (!HasRoom(kCircleOutlineVerts, 0)) return;
    qzCircle circle;
    circle.m_centre = Map(centre);
    circle.m_radius = radius;
    circle.m_axis = qzVec3(0.0f, 0.0f, 1.0f);
    m_shapeDraw.DrawCircle(circle, ToColour(colour, 255), false);
}

void qzPhysicsDebugDraw::DrawSolidCircle(const b2Vec2& centre, float radius, const b2Vec2&, const b2Color& colour) {
    if (!HasRoom(0, kCircleFilledVerts)) return;
    qzCircle circle;
    circle.m_centre = Map(centre);
    circle.m_radius = radius;
    circle.m_axis = qzVec3(0.0f, 0.0f, 1.0f);
    m_shapeDraw.DrawCircle(circle, ToColour(colour, 255), true);
}

void qzPhysicsDebugDraw::DrawSegment(const b2Vec2& p1, const b2Vec2& p2, const b2Color& colour) {
    Line(Map(p1), Map(p2), ToColour(colour, 255));
}

void qzPhysicsDebugDraw::DrawTransform(const b2Transform& xf) {
    const b2Vec2& p = xf.p;
    const float c = xf.q.c;
    const float s = xf.q.s;
    DrawSegment(p, b2Vec2(p.x + kAxisLength * c, p.y + kAxisLength * s), b2Color(1.0f, 0.0f, 0.0f));
    DrawSegment(p, b2Vec2(p.x + kAxisLength * -s, p.y + kAxisLength * c), b2Color(0.0f, 1.0f, 0.0f));
}

// Box2D asks for points only with its pair and centre-of-mass bits, which stay off; a point is a
// zero-length segment.
void qzPhysicsDebugDraw::DrawPoint(const b2Vec2& p, float, const b2Color& colour) { DrawSegment(p, p, colour); }

void qzPhysicsDebugDraw::Update(float dt) { m_shapeDraw.Update(dt); }
