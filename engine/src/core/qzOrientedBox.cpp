#include "qzOrientedBox.h"

#include <cmath>

namespace {
qzVec3 BoxAxis(const qzMatrix4& r, int k) { return qzVec3(r.m[0][k], r.m[1][k], r.m[2][k]); }

float ProjectedRadius(const qzOrientedBox& box, const qzVec3& axis) {
    const qzVec3& h = box.m_halfExtents;
    return std::fabs(h.x * qzVec3Dot(BoxAxis(box.m_rotation, 0), axis)) +
           std::fabs(h.y * qzVec3Dot(BoxAxis(box.m_rotation, 1), axis)) +
           std::fabs(h.z * qzVec3Dot(BoxAxis(box.m_rotation, 2), axis));
}

// The corners of each face in turn, ordered so that both triangles of the face turn outward.
constexpr int kFaceCorners[6][4] = {
    {1, 3, 7, 5},  // +x
    {0, 4, 6, 2},  // -x
    {2, 6, 7, 3},  // +y
    {0, 1, 5, 4},  // -y
    {4, 5, 7, 6},  // +z
    {0, 2, 3, 1},  // -z
};

// A zero axis (from parallel edges) never separates: 0 > ra + rb is false.
bool Separates(const qzOrientedBox& a, const qzOrientedBox& b, const qzVec3& d, const qzVec3& axis) {
    return std::fabs(qzVec3Dot(d, axis)) > ProjectedRadius(a, axis) + ProjectedRadius(b, axis);
}
}  // namespace

void qzOrientedBox::Set(const qzVec3& halfExtents, const qzVec3& centre, const qzQuat& rotation) {
    m_kind = 1;
    m_centre = centre;
    m_halfExtents = halfExtents;
    m_rotation.FromQuat(rotation);
}

void qzOrientedBox::Copy(const qzOrientedBox& source) {
    m_kind = 1;
    m_centre = source.m_centre;
    m_halfExtents = source.m_halfExtents;
    m_rotation = source.m_rotation;
}

void qzOrientedBox::CopyWithIdentity(const qzBox& box) {
    m_kind = 1;
    m_centre = box.m_centre;
    m_halfExtents = box.m_halfExtents;
    m_rotation.SetIdentity();
}

void qzOrientedBox::ComputeCorners(const qzOrientedBox& box, qzVec3 out[kCornerCount]) {
    const qzVec3& h = box.m_halfExtents;
    for (int i = 0; i < kCornerCount; ++i) {
        const qzVec3 local((i & 1) ? h.x : -h.x, (i & 2) ? h.y : -h.y, (i & 4) ? h.z : -h.z);
        out[i] = box.m_centre + box.m_rotation.Rotate(local);
    }
}

void qzOrientedBox::ComputeTriangles(const qzOrientedBox& box, qzVec3 out[kTriangleVertexCount]) {
    qzVec3 corners[kCornerCount];
    ComputeCorners(box, corners);
    qzVec3* v = out;
    for (const auto& face : kFaceCorners) {
        *v++ = corners[face[0]];
        *v++ = corners[face[1]];
        *v++ = corners[face[2]];
        *v++ = corners[face[0]];
        *v++ = corners[face[2]];
        *v++ = corners[face[3]];
    }
}

qzBox qzOrientedBox::RotatedHalfExtents() const {
    // Absolute matrix entries: a turned axis must widen the bounds, never make a half extent negative.
    qzMatrix4 absolute;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) absolute.m[i][j] = std::fabs(m_rotation.m[i][j]);
    qzBox bounds;
    bounds.m_centre = m_centre;
    bounds.m_halfExtents = absolute.Rotate(m_halfExtents);
    return bounds;
}

bool qzOrientedBox::Overlaps(const qzOrientedBox& a, const qzOrientedBox& b) {
    const qzVec3 d = b.m_centre - a.m_centre;
    for (int i = 0; i < 3; ++i)
        if (Separates(a, b, d, BoxAxis(a.m_rotation, i))) return false;
    for (int j = 0; j < 3; ++j)
        if (Separates(a, b, d, BoxAxis(b.m_rotation, j))) return false;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            if (Separates(a, b, d, qzVec3Cross(BoxAxis(a.m_rotation, i), BoxAxis(b.m_rotation, j)))) return false;
    return true;
}
