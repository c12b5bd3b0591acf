#pragma once
// Built by the object factory for TINKER_OSTREL_BOSS (122).
#include "stage/LevelObject.h"

class TinkerOstrelBoss : public LevelObject {
public:
    TinkerOstrelBoss(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position)
        : LevelObject("TinkerOstrelBoss", env, spawnPoint, position) {}
};
