#pragma once
// Built by the object factory for CATAPULT_WARP (178).
#include "stage/LevelObject.h"

class CatapultWarp : public LevelObject {
public:
    CatapultWarp(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale)
        : LevelObject("CatapultWarp", env, spawnPoint, position, scale) {}
};
