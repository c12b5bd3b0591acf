/*
 * Evaluates a cubic Bezier point from its Bernstein weights and a unit direction from its
 * derivative; t is not clamped.
 */
#include "qzBezier.h"

void qzBezier::Set(const qzVec3& p0, const qzVec3& p1, const qzVec3& p2, const qzVec3& p3) {
    m_p0 = p0;
    m_p1 = p1;
    m_p2 = p2;
    m_p3 = p3;
}

qzVec3 qzBezier::Evaluate(float t) const {
    const float s = 1.0f - t;
    // At t = 0.5 the weights are 1/8, 3/8, 3/8 and 1/8.
    return m_p0 * (s * s * s) + m_p1 * (3.0f * s * s * t) + m_p2 * (3.0f * s * t * t) + m_p3 * (t * t * t);
}

qzVec3 qzBezier::Tangent(float t) const {
    const float s = 1.0f - t;
    const qzVec3 d = (m_p1 - m_p0) * (3.0f * s * s) + (m_p2 - m_p1) * (6.0f * s * t) + (m_p3 - m_p2) * (3.0f * t * t);
    return qzVec3Normalize(d);
}
