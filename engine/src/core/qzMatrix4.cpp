/*
 * Builds and combines 4x4 matrices stored as m[row][column] for column vectors, with translation
 * in the last column. In a product a * b, b therefore acts first. The view matrix looks along +z,
 * and both projections map the near plane to depth 0 and the far plane to 1.
 */
#include "qzMatrix4.h"

#include <cmath>

#include "qzAssert.h"
#include "qzQuat.h"

void qzMatrix4::SetIdentity() {
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) m[i][j] = i == j ? 1.0f : 0.0f;
}

void qzMatrix4::FromQuat(const qzQuat& q) {
    const float x = q.x, y = q.y, z = q.z, w = q.w;
    // Expects a unit quaternion. A quarter turn about z has z = w = 0.7071, giving m[0][0] = 0 and
    // m[1][0] = 1, so +x turns into +y.
    m[0][0] = 1.0f - 2.0f * y * y - 2.0f * z * z;
    m[0][1] = 2.0f * x * y - 2.0f * z * w;
    m[0][2] = 2.0f * x * z + 2.0f * y * w;
    m[0][3] = 0.0f;
    m[1][0] = 2.0f * x * y + 2.0f * z * w;
    m[1][1] = 1.0f - 2.0f * x * x - 2.0f * z * z;
    m[1][2] = 2.0f * y * z - 2.0f * x * w;
    m[1][3] = 0.0f;
    m[2][0] = 2.0f * x * z - 2.0f * y * w;
    m[2][1] = 2.0f * y * z + 2.0f * x * w;
    m[2][2] = 1.0f - 2.0f * x * x - 2.0f * y * y;
    m[2][3] = 0.0f;
    m[3][0] = 0.0f;
    m[3][1] = 0.0f;
    m[3][2] = 0.0f;
    m[3][3] = 1.0f;
}

qzVec3 qzMatrix4::Rotate(const qzVec3& v) const {
    return qzVec3(m[0][0] * v.x + m[0][1] * v.y + m[0][2] * v.z,
                  m[1][0] * v.x + m[1][1] * v.y + m[1][2] * v.z,
                  m[2][0] * v.x + m[2][1] * v.y + m[2][2] * v.z);
}

void qzMatrix4::Multiply(qzMatrix4& out, const qzMatrix4& a, const qzMatrix4& b) {
    // Entries of out are written while a and b are still being read, so sharing storage would
    // corrupt later sums.
    QZ_ASSERT(&out != &a && &out != &b);
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k) sum += a.m[i][k] * b.m[k][j];
            out.m[i][j] = sum;
        }
    }
}

void qzMatrix4::MultiplyToIdentity(qzMatrix4& out, const qzMatrix4& a, const qzMatrix4& b) {
    out.SetIdentity();
    Multiply(out, a, b);
}

void qzMatrix4::Perspective(float fovY, float aspect, float nearPlane, float farPlane) {
    const float f = 1.0f / std::tan(fovY / 2.0f);
    const float depth = farPlane - nearPlane;
    *this = qzMatrix4();
    m[0][0] = f / aspect;
    m[1][1] = f;
    // With near 1 and far 5 these are 1.25 and -1.25. The last row copies z into w, so z = 1 gives
    // 0 / 1 = 0 and z = 5 gives 5 / 5 = 1.
    m[2][2] = farPlane / depth;
    m[2][3] = -farPlane * nearPlane / depth;
    m[3][2] = 1.0f;
}

void qzMatrix4::Ortho(float width, float height, float nearPlane, float farPlane) {
    const float depth = farPlane - nearPlane;
    *this = qzMatrix4();
    m[0][0] = 2.0f / width;
    m[1][1] = 2.0f / height;
    // Depth is linear here, as w stays 1: near 1 and far 5 take z = 3 to 0.5.
    m[2][2] = 1.0f / depth;
    m[2][3] = -nearPlane / depth;
    m[3][3] = 1.0f;
}

void qzMatrix4::LookAt(const qzVec3& eye, const qzVec3& target, const qzVec3& up) {
    const qzVec3 f = qzVec3Normalize(target - eye);
    // up must not be parallel to the view direction, or the cross product is zero and gives no
    // right axis.
    const qzVec3 r = qzVec3Normalize(qzVec3Cross(up, f));
    const qzVec3 u = qzVec3Cross(f, r);
    const qzVec3 rows[3] = {r, u, f};
    for (int i = 0; i < 3; ++i) {
        m[i][0] = rows[i].x;
        m[i][1] = rows[i].y;
        m[i][2] = rows[i].z;
        // Moves the eye to the origin: an eye at z = -5 looking along +z gets 5 here, so its own z
        // becomes 0.
        m[i][3] = -qzVec3Dot(rows[i], eye);
    }
    m[3][0] = 0.0f;
    m[3][1] = 0.0f;
    m[3][2] = 0.0f;
    m[3][3] = 1.0f;
}
