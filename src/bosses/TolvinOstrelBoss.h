#pragma once
// Built by the object factory for TOLVIN_OSTREL_BOSS (194).
#include "framework/LevelObject.h"

class TolvinOstrelBoss : public LevelObject {
public:
    TolvinOstrelBoss(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position)
        : LevelObject("TolvinOstrelBoss", env, spawnPoint, position) {}
};
