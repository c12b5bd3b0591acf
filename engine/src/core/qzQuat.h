#pragma once
// Rotation quaternion, stored w first.
#include "qzVec3.h"

struct qzQuat {
    float w = 1.0f;
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    // The axis is used as given, not normalised; angle in radians.
    static qzQuat FromAxisAngle(const qzVec3& axis, float angle);
    qzVec3 Rotate(const qzVec3& v) const;
};
