#pragma once
// 4x4 matrix stored row by row and applied to column vectors: translation sits in the fourth column.
#include "qzVec3.h"

struct qzQuat;

struct qzMatrix4 {
    float m[4][4] = {};  // m[row][column]

    void SetIdentity();
    // The rotation matrix of a unit quaternion.
    void FromQuat(const qzQuat& q);
    // The upper-left 3x3 applied to v: component i = row i . v.
    qzVec3 Rotate(const qzVec3& v) const;

    // out = a x b, element (i, j) = sum over k of a(i, k) b(k, j); out must be neither a nor b.
    static void Multiply(qzMatrix4& out, const qzMatrix4& a, const qzMatrix4& b);
};
