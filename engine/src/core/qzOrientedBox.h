#pragma once
// A box that can turn: the axis-aligned fields (kind 1) followed by a matrix whose upper-left 3x3 holds
// the box axes as columns; identity means axis-aligned.
#include "qzBox.h"
#include "qzMatrix4.h"
#include "qzQuat.h"

struct qzOrientedBox : qzBox {
    qzMatrix4 m_rotation;

    qzOrientedBox() {
        m_kind = 1;
        m_rotation.SetIdentity();
    }

    void Set(const qzVec3& halfExtents, const qzVec3& centre, const qzQuat& rotation);
    void Copy(const qzOrientedBox& source);
    void CopyWithIdentity(const qzBox& box);

    // Axis-aligned bounds of the turned box: the centre, and the half extents taken through the axis matrix.
    qzBox RotatedHalfExtents() const;

    // Separating-axis test over the fifteen candidate axes; touching boxes overlap.
    static bool Overlaps(const qzOrientedBox& a, const qzOrientedBox& b);
};
