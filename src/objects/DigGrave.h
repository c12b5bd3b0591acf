#pragma once
// Built by the object factory for DIG_GRAVE (134).
#include "stage/LevelObject.h"

class DigGrave : public LevelObject {
public:
    DigGrave(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale)
        : LevelObject("DigGrave", env, spawnPoint, position, scale) {}
};
