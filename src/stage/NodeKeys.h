#pragma once
// Number keys of a level node that keep their object's default when the key is absent (a key given but
// unparsable reads 0, as every number key does).
#include "qzSpawnPoint.h"

inline float NodeFloat(const qzSpawnPoint* node, const char* key, float fallback) {
    return node && node->GetProperty(key) ? node->GetPropertyFloat(key) : fallback;
}
