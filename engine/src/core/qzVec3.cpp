/*
 * Implements the vector helpers that need a square root: lengths, normalising, and the cross
 * products built on them.
 */
#include "qzVec3.h"

#include <cmath>

float qzVec3Length(const qzVec3& v) { return std::sqrt(qzVec3LengthSquared(v)); }

float qzVec3Distance(const qzVec3& a, const qzVec3& b) { return std::sqrt(qzVec3DistanceSquared(a, b)); }

float qzVec3Normalize(const qzVec3& v, qzVec3& out) {
    const float length = qzVec3Length(v);
    // The new vector is complete before it is assigned, so out may be v itself.
    if (length != 0.0f) out = qzVec3(v.x / length, v.y / length, v.z / length);
    return length;
}

qzVec3 qzVec3Normalize(const qzVec3& v) {
    qzVec3 out = v;
    qzVec3Normalize(v, out);
    return out;
}

void qzVec3CrossNormalized(const qzVec3& a, const qzVec3& b, qzVec3& out, const qzVec3& fallback) {
    const qzVec3 cross(a.z * b.y - a.y * b.z, b.z * a.x - b.x * a.z, a.y * b.x - a.x * b.y);
    if (qzVec3Normalize(cross, out) == 0.0f) out = fallback;
}

void qzVec3BuildBasis(qzVec3& out, const qzVec3& v, const qzVec3& w, const qzVec3& fallback) {
    qzVec3 u;
    qzVec3CrossNormalized(w, v, u, fallback);
    // If u is zero or parallel to v, as an unsuitable fallback can be, out becomes zero.
    qzVec3CrossNormalized(u, v, out, qzVec3());
}
