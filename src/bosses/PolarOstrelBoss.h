#pragma once
// Built by the object factory for POLAR_OSTREL_BOSS (129).
#include "stage/LevelObject.h"

class PolarOstrelBoss : public LevelObject {
public:
    PolarOstrelBoss(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position)
        : LevelObject("PolarOstrelBoss", env, spawnPoint, position) {}
};
