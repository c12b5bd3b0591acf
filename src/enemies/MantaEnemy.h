#pragma once
// Built by the object factory for MANTA_ENEMY (84).
#include "stage/LevelObject.h"

class MantaEnemy : public LevelObject {
public:
    MantaEnemy(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale)
        : LevelObject("MantaEnemy", env, spawnPoint, position, scale) {}
};
