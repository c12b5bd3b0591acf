/*
 * Builds quaternions from an axis and angle, and rotates vectors through a temporary matrix; the
 * results are pure rotations only for unit-length input.
 */
#include "qzQuat.h"

#include <cmath>

#include "qzMatrix4.h"

qzQuat qzQuat::FromAxisAngle(const qzVec3& axis, float angle) {
    const float half = angle / 2.0f;
    const float s = std::sin(half);
    qzQuat q;
    q.w = std::cos(half);
    q.x = axis.x * s;
    q.y = axis.y * s;
    q.z = axis.z * s;
    return q;
}

qzVec3 qzQuat::Rotate(const qzVec3& v) const {
    qzMatrix4 matrix;
    matrix.FromQuat(*this);
    return matrix.Rotate(v);
}
