#pragma once
// Built by the object factory for BLACK_OSTREL_BOSS (150).
#include "framework/LevelObject.h"

class BlackOstrelBoss : public LevelObject {
public:
    BlackOstrelBoss(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position)
        : LevelObject("BlackOstrelBoss", env, spawnPoint, position) {}
};
