#pragma once
// Test helpers: carry a world point through a matrix to clip space, and from there onto target pixels.
#include "qzMatrix4.h"
#include "qzVec3.h"

struct qzClipPoint {
    float x, y, z, w;
};

inline qzClipPoint qzToClip(const qzMatrix4& m, const qzVec3& p) {
    float out[4];
    for (int i = 0; i < 4; ++i) out[i] = m.m[i][0] * p.x + m.m[i][1] * p.y + m.m[i][2] * p.z + m.m[i][3];
    return {out[0], out[1], out[2], out[3]};
}

// Pixel column and row (row 0 at the top) of a clip-space point on a width x height target.
struct qzPixel {
    float column, row;
};

inline qzPixel qzToPixel(const qzClipPoint& c, int width, int height) {
    const float ndcX = c.x / c.w;
    const float ndcY = c.y / c.w;
    return {(ndcX + 1.0f) * 0.5f * static_cast<float>(width), (1.0f - ndcY) * 0.5f * static_cast<float>(height)};
}
