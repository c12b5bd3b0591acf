/*
 * Fills turned boxes from a quaternion, another turned box or an axis-aligned one, and answers
 * bounds and overlap queries on them. The columns of the rotation matrix serve as the box axes, so
 * the queries expect them to be of unit length and perpendicular. Overlap projects both boxes onto
 * one candidate axis after another and stops at the first gap.
 */
#include "qzOrientedBox.h"

#include <cmath>

namespace {
qzVec3 BoxAxis(const qzMatrix4& r, int k) { return qzVec3(r.m[0][k], r.m[1][k], r.m[2][k]); }

inline qzVec3 Cross(const qzVec3& a, const qzVec3& b) {
    return qzVec3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

// Half the box's extent along axis, times the axis length. Half extents (2, 1, 0) unturned, on
// axis (1, 1, 0), give 2 + 1 + 0 = 3.
float ProjectedRadius(const qzOrientedBox& box, const qzVec3& axis) {
    const qzVec3& h = box.m_halfExtents;
    return std::fabs(h.x * qzVec3Dot(BoxAxis(box.m_rotation, 0), axis)) +
           std::fabs(h.y * qzVec3Dot(BoxAxis(box.m_rotation, 1), axis)) +
           std::fabs(h.z * qzVec3Dot(BoxAxis(box.m_rotation, 2), axis));
}

// A zero axis (from parallel edges) never separates: 0 > ra + rb is false.
bool Separates(const qzOrientedBox& a, const qzOrientedBox& b, const qzVec3& d, const qzVec3& axis) {
    // Both sides grow with the length of axis, so cross products can be passed without
    // normalising.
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

qzBox qzOrientedBox::RotatedHalfExtents() const {
    // Absolute matrix entries: a turned axis must widen the bounds, never make a half extent negative.
    qzMatrix4 absolute;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) absolute.m[i][j] = std::fabs(m_rotation.m[i][j]);
    qzBox bounds;
    bounds.m_centre = m_centre;
    // A quarter turn about z takes half extents (2, 1, 0) to (1, 2, 0).
    bounds.m_halfExtents = absolute.Rotate(m_halfExtents);
    return bounds;
}

bool qzOrientedBox::Overlaps(const qzOrientedBox& a, const qzOrientedBox& b) {
    const qzVec3 d = b.m_centre - a.m_centre;
    for (int i = 0; i < 3; ++i)
        if (Separates(a, b, d, BoxAxis(a.m_rotation, i))) return false;
    for (int j = 0; j < 3; ++j)
        if (Separates(a, b, d, BoxAxis(b.m_rotation, j))) return false;
    // Boxes can miss each other edge to edge while every face axis shows an overlap, so the nine
    // edge cross products are tested too.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            if (Separates(a, b, d, Cross(BoxAxis(a.m_rotation, i), BoxAxis(b.m_rotation, j)))) return false;
    return true;
}
