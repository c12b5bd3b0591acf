#include "bosses/PropellerOstrelBoss.h"

PropellerOstrelBoss* PropellerOstrelBoss::s_pInstance = nullptr;

PropellerOstrelBoss::PropellerOstrelBoss(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position)
    : LevelObject("PropellerOstrelBoss", env, spawnPoint, position) {
    s_pInstance = this;
}

PropellerOstrelBoss::~PropellerOstrelBoss() {
    if (s_pInstance == this) s_pInstance = nullptr;
}
