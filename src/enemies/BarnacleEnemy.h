#pragma once
// Built by the object factory for BARNACLE_ENEMY (86).
#include "stage/LevelObject.h"

class BarnacleEnemy : public LevelObject {
public:
    BarnacleEnemy(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale)
        : LevelObject("BarnacleEnemy", env, spawnPoint, position, scale) {}
};
