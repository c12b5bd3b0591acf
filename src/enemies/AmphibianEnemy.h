#pragma once
// Built by the object factory for AMPHIBIAN_ENEMY (131).
#include "stage/LevelObject.h"

class AmphibianEnemy : public LevelObject {
public:
    AmphibianEnemy(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale)
        : LevelObject("AmphibianEnemy", env, spawnPoint, position, scale) {}
};
