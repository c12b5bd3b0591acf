#pragma once
// A box that can turn: the axis-aligned fields (kind 1) followed by a matrix whose upper-left 3x3 holds
// the box axes as columns; identity means axis-aligned.
#include "qzBox.h"
#include "qzMatrix4.h"
#include "qzQuat.h"

struct qzOrientedBox : qzBox {
    static constexpr int kCornerCount = 8;
    static constexpr int kTriangleVertexCount = 36;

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

    // Corner i = centre + R x (+-hx, +-hy, +-hz); bit 0 of i picks +x, bit 1 +y, bit 2 +z.
    static void ComputeCorners(const qzOrientedBox& box, qzVec3 out[kCornerCount]);
    // Two triangles per face, faces +x, -x, +y, -y, +z, -z; each triangle's (v1 - v0) x (v2 - v0) points
    // out of the box.
    static void ComputeTriangles(const qzOrientedBox& box, qzVec3 out[kTriangleVertexCount]);

    // Separating-axis test over the fifteen candidate axes; touching boxes overlap.
    static bool Overlaps(const qzOrientedBox& a, const qzOrientedBox& b);
};
