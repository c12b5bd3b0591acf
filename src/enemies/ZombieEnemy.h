#pragma once
// Built by the object factory for ZOMBIE_ENEMY (297).
#include "stage/LevelObject.h"

class ZombieEnemy : public LevelObject {
public:
    ZombieEnemy(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale)
        : LevelObject("ZombieEnemy", env, spawnPoint, position, scale) {}
};
