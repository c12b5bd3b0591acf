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

    // Camera builders: left-handed, depth 0 (near) to 1 (far). fovY in radians.
    void Perspective(float fovY, float aspect, float nearPlane, float farPlane);
    // width and height of the view volume, centred on the view axis.
    void Ortho(float width, float height, float nearPlane, float farPlane);
    void LookAt(const qzVec3& eye, const qzVec3& target, const qzVec3& up);

    static void Copy(qzMatrix4& out, const qzMatrix4& m) { out = m; }
    // out = a x b, element (i, j) = sum over k of a(i, k) b(k, j); out must be neither a nor b.
    static void Multiply(qzMatrix4& out, const qzMatrix4& a, const qzMatrix4& b);
    // out starts as the identity, then Multiply.
    static void MultiplyToIdentity(qzMatrix4& out, const qzMatrix4& a, const qzMatrix4& b);
};
