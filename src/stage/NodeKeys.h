#pragma once
// Number keys of a level node that keep their object's default when the key is absent (a key given but
// unparsable reads 0, as every number key does), and the one way a number read from level data becomes an
// integer.
#include <cmath>
#include <cstdint>

#include "qzSpawnPoint.h"

inline float NodeFloat(const qzSpawnPoint* node, const char* key, float fallback) {
    return node && node->GetProperty(key) ? node->GetPropertyFloat(key) : fallback;
}

// The integer part of a number from level data, held within [lo, hi]. Held while still a float: casting NaN or a
// number past the integer's range is undefined. NaN and the infinities take the fallback.
inline int32_t ClampToInt(float value, int32_t lo, int32_t hi, int32_t fallback) {
    if (!std::isfinite(value)) return fallback;
    if (value >= float(hi)) return hi;
    if (value <= float(lo)) return lo;
    return int32_t(value);
}
