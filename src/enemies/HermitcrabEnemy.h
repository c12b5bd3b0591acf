#pragma once
// Built by the object factory for HERMITCRAB_ENEMY (108).
#include "stage/LevelObject.h"

class HermitcrabEnemy : public LevelObject {
public:
    HermitcrabEnemy(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale, float rotation)
        : LevelObject("HermitcrabEnemy", env, spawnPoint, position, scale, rotation) {}
};
