#pragma once
// Built by the object factory for CATFISH_ENEMY (83).
#include "stage/LevelObject.h"

class CatfishEnemy : public LevelObject {
public:
    CatfishEnemy(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position)
        : LevelObject("CatfishEnemy", env, spawnPoint, position) {}
};
