#pragma once
// Built by the object factory for SHIELD_OSTREL_BOSS (245).
#include "framework/LevelObject.h"

class ShieldOstrelBoss : public LevelObject {
public:
    ShieldOstrelBoss(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position)
        : LevelObject("ShieldOstrelBoss", env, spawnPoint, position) {}
};
