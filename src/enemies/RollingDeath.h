#pragma once
// Built by the object factory for ROLLING_DEATH (88).
#include "stage/LevelObject.h"

class RollingDeath : public LevelObject {
public:
    RollingDeath(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position)
        : LevelObject("RollingDeath", env, spawnPoint, position) {}
};
