#pragma once
// Built by the object factory for SPEAR_VIKING (145).
#include "stage/LevelObject.h"

class SpearViking : public LevelObject {
public:
    SpearViking(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale)
        : LevelObject("SpearViking", env, spawnPoint, position, scale) {}
};
