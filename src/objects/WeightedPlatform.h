#pragma once
// Built by the object factory for WEIGHTED_PLATFORM (127).
#include "stage/LevelObject.h"

class WeightedPlatform : public LevelObject {
public:
    WeightedPlatform(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale)
        : LevelObject("WeightedPlatform", env, spawnPoint, position, scale) {}
};
