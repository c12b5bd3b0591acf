#pragma once
// Built by the object factory for OSTREL_ENEMY (18).
#include "framework/LevelObject.h"

class OstrelEnemy : public LevelObject {
public:
    OstrelEnemy(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale)
        : LevelObject("OstrelEnemy", env, spawnPoint, position, scale) {}
};
