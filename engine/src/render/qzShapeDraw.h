#pragma once
// Immediate-mode drawer of coloured lines and flat triangles. The owner adds vertices during a frame; the
// update uploads them and empties the lists; the drawer's shape object draws the last upload every frame in
// the drawer's render pass. Without a render device (tools, tests of geometry) the drawer only collects.
#include <cstdint>

#include "qzObject.h"
#include "qzRenderObjectShape.h"
#include "qzVec3.h"

class qzRenderPass;
struct qzBox;
struct qzOrientedBox;

// 16 bytes. Colour is the word as stored, 0xAABBGGRR: red in the low byte.
struct qzShapeVertex {
    float x, y, z;
    uint32_t colour;
};

struct qzTriangle {
    static constexpr uint32_t kKind = 5;
    uint32_t m_kind = kKind;
    qzVec3 V0, V1, V2;

    static void Set(qzTriangle& out, const qzVec3& v0, const qzVec3& v1, const qzVec3& v2);
    // Q lies on V0's side of the edge V1-V2, or on the edge's line.
    static bool IsPointOnInnerSide(const qzTriangle& triangle, const qzVec3& q);
    static bool ContainsPoint(const qzTriangle& triangle, const qzVec3& q);
};

struct qzCircle {
    uint32_t m_kind = 3;
    qzVec3 m_centre;
    float m_radius = 0.0f;
    qzVec3 m_axis;  // normal of the circle's plane
};

class qzShapeDraw : public qzComponent {
public:
    static constexpr uint32_t kCirclePoints = 21;  // point 20 closes the circle on point 0

    // Sets no capacities: Init must run before any vertex is added.
    qzShapeDraw();
    qzShapeDraw(qzRenderPass* pass, uint32_t maxTriangles, uint32_t maxLines);
    ~qzShapeDraw() override;

    void Init(qzRenderPass* pass, uint32_t maxTriangles, uint32_t maxLines);
    // Only the first call after an Init frees anything.
    void Release();
    // Null hides the drawer without freeing anything.
    void SetRenderPass(qzRenderPass* pass);
    // Every vertex is drawn relative to this (z on top of the shape object's depth bias).
    void SetPosition(const qzVec3& position);

    void AddVertex(float x, float y, float z, uint32_t colour, bool isLine);
    void DrawTriangle(const qzTriangle& triangle, uint32_t colour, bool filled);
    // In the plane z = centre z - half z. Outline: 8 line vertices; filled: 6 triangle vertices.
    void DrawBox(const qzBox& box, uint32_t colour, bool filled);
    // Outline: the face at -hz (8 line vertices); filled: the faces at -hz and +hz (12 triangle vertices).
    void DrawOrientedBox(const qzOrientedBox& box, uint32_t colour, bool filled);
    // Outline: 42 line vertices (the first segment has zero length); filled: 63 triangle vertices.
    void DrawCircle(const qzCircle& circle, uint32_t colour, bool filled);

    // Uploads this frame's vertices and empties the lists for the next frame.
    void Update(float dt) override;

    qzRenderPass* GetRenderPass() const { return m_pass; }
    qzRenderObjectShape& GetShapeObject() { return m_shape; }
    const qzRenderObjectShape& GetShapeObject() const { return m_shape; }
    // The vertices the last update handed over; valid until the next vertex is added.
    uint32_t GetLastTriangleVertCount() const { return m_lastTriangleVertCount; }
    uint32_t GetLastLineVertCount() const { return m_lastLineVertCount; }
    const qzShapeVertex* GetTriangleVerts() const { return m_triangleVerts; }
    const qzShapeVertex* GetLineVerts() const { return m_lineVerts; }

    uint8_t m_initialized = 1;
    uint32_t m_triangleVertCount = 0;
    uint32_t m_maxTriangleVerts = 0;
    uint32_t m_lineVertCount = 0;
    uint32_t m_maxLineVerts = 0;

private:
    void AddVertex(const qzVec3& v, uint32_t colour, bool isLine) { AddVertex(v.x, v.y, v.z, colour, isLine); }
    static void UploadList(qzVertexBuffer* buffer, const qzShapeVertex* verts, uint32_t added, uint32_t last);

    qzRenderPass* m_pass = nullptr;
    uint32_t m_lastTriangleVertCount = 0;
    uint32_t m_lastLineVertCount = 0;
    qzShapeVertex* m_lineVerts = nullptr;
    qzShapeVertex* m_triangleVerts = nullptr;
    qzRenderObjectShape m_shape;
};
