#include "bosses/BossRoundTable.h"

#include "bosses/BossDeathFlash.h"

BossRoundTable* BossRoundTable::s_instance = nullptr;

BossRoundTable::BossRoundTable(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position)
    : LevelObject("BossRoundTable", env, spawnPoint, position) {
    s_instance = this;
    s_enemyFreeze = 1;
}

BossRoundTable::~BossRoundTable() {
    if (s_instance != this) return;
    s_instance = nullptr;
    s_enemyFreeze = 0;
}
