#pragma once
// Scalar helpers. Each rule fixes what happens at the edge (equal ends, NaN, zero).
#include <cmath>

constexpr float kPi = 3.14159265f;


template <typename T>
inline T qzClamp(T value, T min, T max) {
    if (min > value) return min;
    if (max < value) return max;
    return value;
}

// b when b <= a or the pair is unordered.
inline float qzMinf(float a, float b) { return a < b ? a : b; }
// b when b >= a or the pair is unordered.
inline float qzMaxf(float a, float b) { return a > b ? a : b; }

inline float qzAbs(float v) { return std::fabs(v); }

// x rounded toward zero to a multiple of step.
inline float qzTruncateToMultiple(float x, float step) {
    const float sign = x < 0.0f ? -1.0f : 1.0f;
    const float a = std::fabs(x);
    return sign * (a - std::fmod(a, step));
}

// Both ends inclusive, in either order.
inline bool IsBetween(float v, float a, float b) {
    if (b > a) return a <= v && v <= b;
    return b <= v && v <= a;
}

// Moves value by the signed step; lands exactly on target (and answers true) when the step reaches it.
inline bool ApproachValue(float target, float& value, float step) {
    const float next = value + step;
    if (IsBetween(target, value, next)) {
        value = target;
        return true;
    }
    value = next;
    return false;
}
