#pragma once
// One cubic Bezier segment: p0 is its start and p3 its end. The parameter is not arc-length.
#include "qzVec3.h"

struct qzBezier {
    qzVec3 m_p0, m_p1, m_p2, m_p3;

    void Set(const qzVec3& p0, const qzVec3& p1, const qzVec3& p2, const qzVec3& p3);
    qzVec3 Evaluate(float t) const;
    // Unit direction at t; zero where the derivative vanishes.
    qzVec3 Tangent(float t) const;
};
static_assert(sizeof(qzBezier) == 48, "a segment record starts with the four control points");
