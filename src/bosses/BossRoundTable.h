#pragma once
// Built by the object factory for BOSS_ROUND_TABLE (130).
#include "stage/LevelObject.h"

class BossRoundTable : public LevelObject {
public:
    BossRoundTable(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position)
        : LevelObject("BossRoundTable", env, spawnPoint, position) {}
};
