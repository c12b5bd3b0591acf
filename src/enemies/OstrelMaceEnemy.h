#pragma once
// Built by the object factory for OSTREL_MACE_ENEMY (241), BIRDER_HERDER (262).
#include "framework/LevelObject.h"

class OstrelMaceEnemy : public LevelObject {
public:
    OstrelMaceEnemy(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale)
        : LevelObject("OstrelMaceEnemy", env, spawnPoint, position, scale) {}
};
