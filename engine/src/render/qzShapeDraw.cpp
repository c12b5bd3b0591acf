/*
 * Turns triangles, boxes and circles into coloured vertices, collected in one list for filled
 * triangles and one for lines. Init allocates both lists and, when a render device exists, a
 * vertex buffer of the same capacity for each. The drawing methods all end in AddVertex, which
 * appends to a list; Update then copies the lists to the buffers and starts them again from zero.
 * Release takes the shape out of its pass before giving up buffers and lists. The triangle tests
 * near the top work on geometry alone and need no drawer.
 */
#include "qzShapeDraw.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "qzAssert.h"
#include "qzBox.h"
#include "qzOrientedBox.h"
#include "qzRenderDevice.h"
#include "qzRenderPass.h"
#include "qzVertexBuffer.h"

namespace {
constexpr uint32_t kTriangleVerts = 3;
constexpr uint32_t kLineVerts = 2;

// Right-handed: x cross y gives z.
qzVec3 Cross(const qzVec3& a, const qzVec3& b) {
    return qzVec3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

// Null when the byte size does not fit in 32 bits: such a list cannot be allocated.
qzShapeVertex* AllocVerts(uint32_t count) {
    // The product is taken in 64 bits so that it cannot wrap before the check. At 16 bytes a
    // vertex, 268435455 vertices still fit and one more does not.
    const uint64_t bytes = static_cast<uint64_t>(count) * sizeof(qzShapeVertex);
    if (bytes > UINT32_MAX) return nullptr;
    return static_cast<qzShapeVertex*>(malloc(bytes));
}

// The GPU side exists only with a render device.
qzVertexBuffer* NewBuffer(uint32_t count) {
    if (!qzRenderDevice::Exists()) return nullptr;
    return new qzVertexBuffer(kVertexLayout_PosColour, count, GL_DYNAMIC_DRAW);
}

// Takes the pointer by reference and clears it, so a second call finds null and does nothing.
void DeferDelete(qzVertexBuffer*& buffer) {
    if (buffer && qzRenderDevice::Exists()) qzRenderDevice::DeferDeleteGlobal(qzGpuObject::kDefer_Single, buffer);
    else delete buffer;  // the device and its context are gone already
    buffer = nullptr;
}
}  // namespace

// out is reset before the vertices are read, so v0, v1 and v2 must not refer to members of out.
void qzTriangle::Set(qzTriangle& out, const qzVec3& v0, const qzVec3& v1, const qzVec3& v2) {
    out = qzTriangle();
    out.V0 = v0;
    out.V1 = v1;
    out.V2 = v2;
}

// Compares the normals of edge-with-V0 and edge-with-q; a dot product of 0 or more means the same
// side. With V0 (0,1,0), V1 (0,0,0), V2 (1,0,0), the point (0.2, 0.3, 0) gives 0.3 and (0.2, -0.3,
// 0) gives -0.3.
bool qzTriangle::IsPointOnInnerSide(const qzTriangle& t, const qzVec3& q) {
    const qzVec3 a = t.V2 - t.V1;
    const qzVec3 b = t.V0 - t.V1;
    return qzVec3Dot(Cross(a, b), Cross(a, q - t.V1)) >= 0.0f;
}

// Runs the side test three times, each time with another vertex opposite the tested edge. Points
// on an edge count as inside, and the winding does not matter. Distance from the triangle's plane
// is ignored: a point above the triangle passes if its projection does.
bool qzTriangle::ContainsPoint(const qzTriangle& t, const qzVec3& q) {
    qzTriangle edge;
    Set(edge, t.V0, t.V1, t.V2);
    if (!IsPointOnInnerSide(edge, q)) return false;
    Set(edge, t.V1, t.V0, t.V2);
    if (!IsPointOnInnerSide(edge, q)) return false;
    Set(edge, t.V2, t.V0, t.V1);
    return IsPointOnInnerSide(edge, q);
}

qzShapeDraw::qzShapeDraw() = default;

qzShapeDraw::qzShapeDraw(qzRenderPass* pass, uint32_t maxTriangles, uint32_t maxLines) {
    Init(pass, maxTriangles, maxLines);
}

qzShapeDraw::~qzShapeDraw() { Release(); }

// Overwrites the list and buffer pointers without freeing them, so Release must come before a
// second Init. Capacities are given in shapes and kept in vertices: 10 triangles make 30, 10 lines
// make 20.
void qzShapeDraw::Init(qzRenderPass* pass, uint32_t maxTriangles, uint32_t maxLines) {
    m_shape.m_triangleBuffer = m_shape.m_lineBuffer = nullptr;
    m_triangleVerts = m_lineVerts = nullptr;
    m_triangleVertCount = m_lastTriangleVertCount = m_lineVertCount = m_lastLineVertCount = 0;
    // A list that could not be allocated takes no vertices: its capacity stays 0 and it gets no buffer.
    m_maxTriangleVerts = kTriangleVerts * maxTriangles;
    if (m_maxTriangleVerts) m_triangleVerts = AllocVerts(m_maxTriangleVerts);
    if (!m_triangleVerts) m_maxTriangleVerts = 0;
    if (m_maxTriangleVerts) m_shape.m_triangleBuffer = NewBuffer(m_maxTriangleVerts);
    m_maxLineVerts = kLineVerts * maxLines;
    if (m_maxLineVerts) m_lineVerts = AllocVerts(m_maxLineVerts);
    if (!m_lineVerts) m_maxLineVerts = 0;
    if (m_maxLineVerts) m_shape.m_lineBuffer = NewBuffer(m_maxLineVerts);
    SetRenderPass(pass);
    m_initialized = 1;
}

void qzShapeDraw::Release() {
    if (!m_initialized) return;
    // Out of the pass first, so that the pass no longer reaches a shape whose buffers are going
    // away.
    m_shape.m_listNode.Unlink();
    // With the pass cleared, a later Init links the shape again even when it is given the same
    // pass.
    m_pass = nullptr;
    DeferDelete(m_shape.m_triangleBuffer);
    DeferDelete(m_shape.m_lineBuffer);
    free(m_lineVerts);
    free(m_triangleVerts);
    m_lineVerts = m_triangleVerts = nullptr;
    m_maxLineVerts = m_maxTriangleVerts = 0;
    m_lineVertCount = m_triangleVertCount = 0;
    m_initialized = 0;
}

// The shape leaves its old pass before it joins the new one, as its single list node can sit in
// only one list.
void qzShapeDraw::SetRenderPass(qzRenderPass* pass) {
    if (pass == m_pass) return;
    m_shape.m_listNode.Unlink();
    m_pass = pass;
    if (pass) qzRenderPass::AddRenderObject(pass, &m_shape);
}

void qzShapeDraw::SetPosition(const qzVec3& position) {
    m_shape.SetTranslation(position.x, position.y, m_shape.m_depthBias + position.z);
}

// Callers must stay within the capacities given to Init. A filled circle takes 21 triangles and
// its outline 21 lines; a filled box takes 2 triangles, a filled oriented box 4, and either
// outline 4 lines.
void qzShapeDraw::AddVertex(float x, float y, float z, uint32_t colour, bool isLine) {
    QZ_ASSERT(m_initialized);
    if (isLine) {
        QZ_ASSERT(m_lineVertCount < m_maxLineVerts);
        m_lineVerts[m_lineVertCount++] = qzShapeVertex{x, y, z, colour};
    } else {
        QZ_ASSERT(m_triangleVertCount < m_maxTriangleVerts);
        m_triangleVerts[m_triangleVertCount++] = qzShapeVertex{x, y, z, colour};
    }
}

void qzShapeDraw::DrawTriangle(const qzTriangle& t, uint32_t colour, bool filled) {
    if (filled) {
        AddVertex(t.V0, colour, false);
        AddVertex(t.V1, colour, false);
        AddVertex(t.V2, colour, false);
        return;
    }
    // Lines are drawn from separate vertex pairs, so each corner appears twice.
    const qzVec3* outline[6] = {&t.V0, &t.V1, &t.V1, &t.V2, &t.V2, &t.V0};
    for (const qzVec3* v : outline) AddVertex(*v, colour, true);
}

void qzShapeDraw::DrawBox(const qzBox& box, uint32_t colour, bool filled) {
    const float z = box.m_centre.z - box.m_halfExtents.z;
    const float x0 = box.m_centre.x - box.m_halfExtents.x, x1 = box.m_centre.x + box.m_halfExtents.x;
    const float y0 = box.m_centre.y - box.m_halfExtents.y, y1 = box.m_centre.y + box.m_halfExtents.y;
    if (filled) {
        // Two triangles sharing the diagonal from (x0, y1) to (x1, y0). They wind in opposite
        // directions, so both show only with face culling off.
        const float corners[6][2] = {{x0, y1}, {x1, y1}, {x1, y0}, {x0, y0}, {x1, y0}, {x0, y1}};
        for (const auto& c : corners) AddVertex(c[0], c[1], z, colour, false);
        return;
    }
    const float corners[8][2] = {{x0, y1}, {x1, y1}, {x1, y1}, {x1, y0}, {x1, y0}, {x0, y0}, {x0, y0}, {x0, y1}};
    for (const auto& c : corners) AddVertex(c[0], c[1], z, colour, true);
}

void qzShapeDraw::DrawOrientedBox(const qzOrientedBox& box, uint32_t colour, bool filled) {
    // Corner k takes the sign of the half extent along axis a from bit a of kSigns[k].
    static const uint8_t kSigns[8] = {0, 1, 3, 2, 4, 5, 7, 6};
    qzVec3 c[8];
    const qzVec3& h = box.m_halfExtents;
    for (int k = 0; k < 8; ++k) {
        // For k = 2 the sign byte is 3, which sets the x and y bits and gives (+h.x, +h.y, -h.z).
        // The offset is rotated before the centre is added, so the box turns about its own centre.
        const qzVec3 local((kSigns[k] & 1) ? h.x : -h.x, (kSigns[k] & 2) ? h.y : -h.y, (kSigns[k] & 4) ? h.z : -h.z);
        c[k] = box.m_centre + box.m_rotation.Rotate(local);
    }
    if (!filled) {
        // Works as a closed outline because kSigns swaps 2 and 3: corners 0 to 3 go round the face
        // instead of crossing it.
        const int edges[8] = {0, 1, 1, 2, 2, 3, 3, 0};
        for (int k : edges) AddVertex(c[k], colour, true);
        return;
    }
    const int faces[4][3] = {{0, 1, 2}, {2, 3, 0}, {5, 6, 7}, {7, 4, 5}};
    for (const auto& f : faces) {
        qzTriangle t;
        qzTriangle::Set(t, c[f[0]], c[f[1]], c[f[2]]);
        DrawTriangle(t, colour, true);
    }
}

void qzShapeDraw::DrawCircle(const qzCircle& circle, uint32_t colour, bool filled) {
    const qzVec3 up(0.0f, 1.0f, 0.0f), fallback(0.0f, 0.0f, 1.0f);
    qzVec3 e1, e2;
    // e1 and e2 span the circle's plane. Up cross an axis parallel to up is zero and has no
    // direction, hence the fallback.
    qzVec3CrossNormalized(up, circle.m_axis, e1, fallback);
    qzVec3BuildBasis(e2, circle.m_axis, up, fallback);
    // A filled circle starts from its centre, so its first triangle has no area; this keeps every
    // step at three vertices.
    qzVec3 previous = filled ? circle.m_centre : qzVec3();
    for (uint32_t i = 0; i < kCirclePoints; ++i) {
        // Steps of 18 degrees: i = 5 is a quarter turn and i = 20 a full one.
        const float angle = static_cast<float>(i) * 6.2831855f / 20.0f;
        const qzVec3 p = circle.m_centre + (e1 * std::cos(angle) + e2 * std::sin(angle)) * circle.m_radius;
        if (i == 0 && !filled) previous = p;
        if (filled) AddVertex(circle.m_centre, colour, false);
        AddVertex(previous, colour, !filled);
        AddVertex(p, colour, !filled);
        previous = p;
    }
}

void qzShapeDraw::UploadList(qzVertexBuffer* buffer, const qzShapeVertex* verts, uint32_t added, uint32_t last) {
    // The previous count matters: with 0 added and 6 last time, the code must go on to set the
    // buffer's count to 0.
    if (!buffer || added + last == 0) return;
    buffer->m_vertexCount = added;
    // Nothing added: last frame's shapes disappear without an upload.
    if (added == 0) return;
    buffer->m_flags = 0;
    // Fits because the buffer was created with the capacity of the list.
    memcpy(buffer->GetBuffer(), verts, size_t(added) * sizeof(qzShapeVertex));
    buffer->Upload();
}

void qzShapeDraw::Update(float) {
    UploadList(m_shape.m_triangleBuffer, m_triangleVerts, m_triangleVertCount, m_lastTriangleVertCount);
    UploadList(m_shape.m_lineBuffer, m_lineVerts, m_lineVertCount, m_lastLineVertCount);
    // Stored only after both uploads, which still need the counts of the update before.
    m_lastTriangleVertCount = m_triangleVertCount;
    m_lastLineVertCount = m_lineVertCount;
    m_triangleVertCount = 0;
    m_lineVertCount = 0;
}
