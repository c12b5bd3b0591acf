#pragma once
// Built by the object factory for SNOW_FALL (140).
#include "stage/LevelObject.h"

class SnowFall : public LevelObject {
public:
    SnowFall(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale)
        : LevelObject("SnowFall", env, spawnPoint, position, scale) {}
};
