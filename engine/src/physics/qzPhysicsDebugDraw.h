#pragma once
// Box2D's debug drawing through a shape drawer in the world-space debug pass. Points are lifted onto the x-y
// plane, or onto the x-z plane for an environment that lays its physics out on the ground.
#include <box2d/b2_draw.h>

#include <cstdint>

#include "qzObject.h"
#include "qzShapeDraw.h"
#include "qzVec3.h"

class qzPhysicsDebugDraw : public b2Draw, public qzComponent {
public:
    static constexpr uint32_t kMaxTriangles = 4096;
    static constexpr uint32_t kMaxLines = 4096;

    qzPhysicsDebugDraw();
    ~qzPhysicsDebugDraw() override;

    void DrawPolygon(const b2Vec2* vertices, int32 count, const b2Color& colour) override;
    void DrawSolidPolygon(const b2Vec2* vertices, int32 count, const b2Color& colour) override;
    void DrawCircle(const b2Vec2& centre, float radius, const b2Color& colour) override;
    void DrawSolidCircle(const b2Vec2& centre, float radius, const b2Vec2& axis, const b2Color& colour) override;
    void DrawSegment(const b2Vec2& p1, const b2Vec2& p2, const b2Color& colour) override;
    void DrawTransform(const b2Transform& xf) override;
    void DrawPoint(const b2Vec2& p, float size, const b2Color& colour) override;

    // Uploads what was drawn this frame.
    void Update(float dt) override;

    // Bytes from Box2D's 0..1 floats (truncated, low 8 bits), red in the low byte.
    static uint32_t ToColour(const b2Color& colour, uint8_t alpha);
    qzVec3 Map(const b2Vec2& p) const { return m_xzPlane ? qzVec3(p.x, 0.0f, p.y) : qzVec3(p.x, p.y, 0.0f); }

    qzShapeDraw& GetShapeDraw() { return m_shapeDraw; }

    uint8_t m_xzPlane = 0;

private:
    void Outline(const b2Vec2* vertices, int32 count, uint32_t colour);
    // A frame's geometry beyond the drawer's capacity is dropped rather than stopping the program.
    bool HasRoom(uint32_t lineVerts, uint32_t triangleVerts) const;
    void Line(const qzVec3& a, const qzVec3& b, uint32_t colour);

    qzShapeDraw m_shapeDraw;
};
