/*
 * Answers containment, overlap, closest-point and random-point questions for an axis-aligned box
 * kept as a centre and half extents. Changes made through corners go through FromCorners, which
 * turns them back into that form. Touching counts as overlapping or inside throughout the
 * axis-aligned tests.
 */
#include "qzBox.h"

#include <cmath>

#include "qzOrientedBox.h"
#include "qzRandom.h"

namespace {
inline float Axis(const qzVec3& v, int i) { return i == 0 ? v.x : (i == 1 ? v.y : v.z); }
inline float& Axis(qzVec3& v, int i) { return i == 0 ? v.x : (i == 1 ? v.y : v.z); }

// Faces: 0 +x, 1 -x, 2 +y, 3 -y, 4 +z, 5 -z.
int PickSurfaceFace(const qzVec3& half) {
    // A zero half extent drops that axis's two faces from the draw, and only the first such axis
    // in x, y, z order is considered. Faces are picked without regard to their area.
    if (half.x == 0.0f) return 2 + int(qzRandomInt() % 4);
    if (half.y == 0.0f) {
        const int pairBase = (qzRandomInt() & 1) ? 4 : 0;
        return pairBase + int(qzRandomInt() & 1);
    }
    if (half.z == 0.0f) return int(qzRandomInt() % 4);
    return int(qzRandomInt() % 6);
}
}  // namespace

void qzBox::Set(const qzVec3& centre, float hx, float hy, float hz) {
    m_kind = 0;
    m_centre = centre;
    m_halfExtents = qzVec3(hx, hy, hz);
}

// Corner a must hold the lower value on each axis, or half extents turn negative and ContainsPoint
// fails for every point. Corners (0,0,0) and (4,2,6) give centre (2,1,3) and half extents (2,1,3).
void qzBox::FromCorners(const qzVec3& a, const qzVec3& b) {
    m_kind = 0;
    m_centre = (a + b) * 0.5f;
    m_halfExtents = (b - a) * 0.5f;
}

void qzBox::SetMin(const qzVec3& p) { FromCorners(p, GetMax()); }

void qzBox::SetMax(const qzVec3& p) { FromCorners(GetMin(), p); }

// The union is written into other; this box stays as it is.
void qzBox::Merge(qzBox& other) const {
    other.FromCorners(qzVec3Min(GetMin(), other.GetMin()), qzVec3Max(GetMax(), other.GetMax()));
}

bool qzBox::ContainsPoint(const qzVec3& p) const {
    return std::fabs(m_centre.x - p.x) <= m_halfExtents.x && std::fabs(m_centre.y - p.y) <= m_halfExtents.y &&
           std::fabs(m_centre.z - p.z) <= m_halfExtents.z;
}

bool qzBox::ContainsBox(const qzBox& other) const {
    return ContainsPoint(other.GetMin()) && ContainsPoint(other.GetMax());
}

bool qzBox::Overlaps(const qzBox& other) const {
    const qzVec3 d = other.m_centre - m_centre;
    const qzVec3 reach = m_halfExtents + other.m_halfExtents;
    return std::fabs(d.x) <= reach.x && std::fabs(d.y) <= reach.y && std::fabs(d.z) <= reach.z;
}

bool qzBox::OverlapsOrientedBox(const qzOrientedBox& obox) const {
    qzOrientedBox self;
    self.CopyWithIdentity(*this);
    return qzOrientedBox::Overlaps(self, obox);
}

bool qzBox::SegmentOverlaps(const qzVec3& a, const qzVec3& b) const {
    const qzVec3 d = (b - a) * 0.5f;
    const qzVec3 m = a + d - m_centre;
    const qzVec3& h = m_halfExtents;
    const qzVec3 ad(std::fabs(d.x), std::fabs(d.y), std::fabs(d.z));
    if (std::fabs(m.x) > h.x + ad.x || std::fabs(m.y) > h.y + ad.y || std::fabs(m.z) > h.z + ad.z) return false;
    if (std::fabs(m.y * d.z - m.z * d.y) > h.y * ad.z + h.z * ad.y) return false;
    if (std::fabs(m.z * d.x - m.x * d.z) > h.x * ad.z + h.z * ad.x) return false;
    if (std::fabs(m.x * d.y - m.y * d.x) > h.x * ad.y + h.y * ad.x) return false;
    return true;
}

qzVec3 qzBox::ClosestPoint(const qzVec3& p) const {
    const qzVec3 lo = GetMin();
    const qzVec3 hi = GetMax();
    qzVec3 out;
    for (int i = 0; i < 3; ++i) {
        float v = Axis(p, i);
        if (v < Axis(lo, i)) v = Axis(lo, i);
        if (v > Axis(hi, i)) v = Axis(hi, i);
        Axis(out, i) = v;
    }
    return out;
}

// Picks the axis with the least depth to a face; ties keep the earlier axis and a zero offset
// gives the positive side. Half extents (4,1,2) and offset (1,-0.5,0) give depths 3, 0.5 and 2, so
// the normal is -y.
qzVec3 qzBox::PushOutNormal(const qzVec3& p) const {
    const qzVec3 offset = p - m_centre;
    int best = 0;
    float bestDepth = m_halfExtents.x - std::fabs(offset.x);
    for (int i = 1; i < 3; ++i) {
        const float depth = Axis(m_halfExtents, i) - std::fabs(Axis(offset, i));
        if (depth < bestDepth) {
            bestDepth = depth;
            best = i;
        }
    }
    qzVec3 normal;
    Axis(normal, best) = Axis(offset, best) < 0.0f ? -1.0f : 1.0f;
    return normal;
}

qzVec3 qzBox::RandomPoint(qzVec3& outDirection) const {
    const qzVec3& h = m_halfExtents;
    qzVec3 offset;
    offset.x = qzRandomRange(-h.x, h.x);
    offset.y = qzRandomRange(-h.y, h.y);
    offset.z = qzRandomRange(-h.z, h.z);
    qzVec3Normalize(offset, outDirection);
    return m_centre + offset;
}

qzVec3 qzBox::RandomSurfacePoint(float margin, qzVec3& outNormal) const {
    const float j = qzRandomRange(-1.0f, 1.0f);
    const float k = qzRandomRange(-1.0f, 1.0f);
    const int face = PickSurfaceFace(m_halfExtents);
    const int axis = face / 2;
    const float sign = (face & 1) ? -1.0f : 1.0f;
    const int lower = axis == 0 ? 1 : 0;
    const int higher = axis == 2 ? 1 : 2;

    qzVec3 offset;
    // The margin moves the point in or out along the normal and widens the face sideways. With
    // half extents (2,1,3), margin 0.5 and face 3, y lies in -1.5 to -0.5, x within 2.5 and z
    // within 3.5 of the centre.
    Axis(offset, axis) = sign * (Axis(m_halfExtents, axis) + qzRandomRange(-margin, margin));
    Axis(offset, lower) = j * (Axis(m_halfExtents, lower) + margin);
    Axis(offset, higher) = k * (Axis(m_halfExtents, higher) + margin);
    outNormal = qzVec3();
    Axis(outNormal, axis) = sign;
    return m_centre + offset;
}
