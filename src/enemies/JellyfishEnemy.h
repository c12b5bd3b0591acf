#pragma once
// Built by the object factory for JELLYFISH_ENEMY (39).
#include "stage/LevelObject.h"

class JellyfishEnemy : public LevelObject {
public:
    JellyfishEnemy(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale)
        : LevelObject("JellyfishEnemy", env, spawnPoint, position, scale) {}
};
