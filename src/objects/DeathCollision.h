#pragma once
// Built by the object factory for DEATH_COLLISION (149).
#include "stage/LevelObject.h"

class DeathCollision : public LevelObject {
public:
    DeathCollision(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale)
        : LevelObject("DeathCollision", env, spawnPoint, position, scale) {}
};
