#pragma once
// Axis-aligned box: centre and half extents (each >= 0). Bounds are inclusive: touching counts.
#include <cstdint>

#include "qzVec3.h"

struct qzOrientedBox;

struct qzBox {
    uint32_t m_kind = 0;  // 0 here; an oriented box carries 1
    qzVec3 m_centre;
    qzVec3 m_halfExtents;

    void Set(const qzVec3& centre, float hx, float hy, float hz);
    // b is expected to be the max corner.
    void FromCorners(const qzVec3& a, const qzVec3& b);
    void Assign(const qzBox& other) { *this = other; }

    qzVec3 GetMin() const { return m_centre - m_halfExtents; }
    qzVec3 GetMax() const { return m_centre + m_halfExtents; }
    // Each keeps the opposite corner.
    void SetMin(const qzVec3& p);
    void SetMax(const qzVec3& p);
    // other becomes the union of both boxes; this box is unchanged.
    void Merge(qzBox& other) const;

    bool ContainsPoint(const qzVec3& p) const;
    bool ContainsBox(const qzBox& other) const;
    bool Overlaps(const qzBox& other) const;
    bool OverlapsOrientedBox(const qzOrientedBox& obox) const;
    // Separating-axis test of the segment a-b; equality is not separation.
    bool SegmentOverlaps(const qzVec3& a, const qzVec3& b) const;

    qzVec3 ClosestPoint(const qzVec3& p) const;
    // Unit normal of the face nearest to p; ties go to x, then y, then z.
    qzVec3 PushOutNormal(const qzVec3& p) const;

    // Uniform point inside, from the global generator; outDirection = its normalised offset from the
    // centre (left alone when the offset is zero).
    qzVec3 RandomPoint(qzVec3& outDirection) const;
    // Point on a face (flat boxes never pick a face along their zero axis), jittered by margin.
    qzVec3 RandomSurfacePoint(float margin, qzVec3& outNormal) const;

    // Compares centre and half extents, not the kind.
    bool operator!=(const qzBox& other) const {
        return m_centre != other.m_centre || m_halfExtents != other.m_halfExtents;
    }
};
