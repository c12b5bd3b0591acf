#pragma once
// Built by the object factory for MOLE_OSTREL_BOSS (79).
#include "stage/LevelObject.h"

class MoleOstrelBoss : public LevelObject {
public:
    MoleOstrelBoss(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position)
        : LevelObject("MoleOstrelBoss", env, spawnPoint, position) {}
};
