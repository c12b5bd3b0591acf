#pragma once
// Built by the object factory for TREASURE_OSTREL_BOSS (109).
#include "stage/LevelObject.h"

class TreasureOstrelBoss : public LevelObject {
public:
    TreasureOstrelBoss(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position)
        : LevelObject("TreasureOstrelBoss", env, spawnPoint, position) {}
};
