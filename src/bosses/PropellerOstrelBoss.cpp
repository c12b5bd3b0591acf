#include "bosses/PropellerOstrelBoss.h"

#include "bosses/PropellerOstrelBoat.h"

PropellerOstrelBoss* PropellerOstrelBoss::s_pInstance = nullptr;

PropellerOstrelBoss::PropellerOstrelBoss(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position)
    : LevelObject("PropellerOstrelBoss", env, spawnPoint, position) {
    s_pInstance = this;
}

PropellerOstrelBoss::~PropellerOstrelBoss() {
    if (s_pInstance == this) s_pInstance = nullptr;
}

PropellerOstrelBoat* PropellerOstrelBoss::GetShip() const {
    qzEntity* ship = m_pShip.Get();
    return ship && !ship->IsDead() ? static_cast<PropellerOstrelBoat*>(ship) : nullptr;
}
