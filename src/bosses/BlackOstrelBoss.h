#pragma once
// Built by the object factory for BLACK_OSTREL_BOSS (150).
#include "stage/LevelObject.h"

class BlackOstrelBoss : public LevelObject {
public:
    BlackOstrelBoss(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position)
        : LevelObject("BlackOstrelBoss", env, spawnPoint, position) {}
};
