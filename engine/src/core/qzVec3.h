#pragma once
// Three-component vector; the math helpers live beside it.

struct qzVec3 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    constexpr qzVec3() = default;
    constexpr qzVec3(float vx, float vy, float vz) : x(vx), y(vy), z(vz) {}
};
