#pragma once
// The propeller boss as far as its background airship, its sky clouds and the flying skiffs need it: the stage's
// one boss (its global pointer), its six lane positions, its pattern value, its lane-hunt and low-health
// alternation flags, its combat core, the airship it flies with, whether the sky arena's skiff phase runs and
// the clouds' speed.
// Built by the object factory for PROPELLER_OSTREL_BOSS (49).
#include <cstdint>

#include "combat/CombatCore.h"
#include "combat/CombatListener.h"
#include "stage/LevelObject.h"

class PropellerOstrelBoat;

class PropellerOstrelBoss : public LevelObject, public CombatListener {
public:
    static constexpr int32_t kLaneCount = 6;

    PropellerOstrelBoss(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position);
    ~PropellerOstrelBoss() override;

    // The boss of the running stage, null without one.
    static PropellerOstrelBoss* Get() { return s_pInstance; }
    float GetLaneX(int32_t lane) const { return m_laneX[lane]; }
    // The boss's airship while it is in the stage, else null.
    PropellerOstrelBoat* GetShip() const;

    float m_laneX[kLaneCount] = {};
    int32_t m_pattern = 0;
    bool m_laneHunt = false;
    bool m_lowHealthAlternation = false;
    float m_cloudSpeed = 0.0f;  // units per second, before each cloud's own factor
    CombatCore m_combat{this};
    qzEntityRef m_pShip;        // the airship leaves the stage on its own
    bool m_skiffPhase = false;  // the sky arena scrolls: skiffs drift down through it, clouds above the centre may go

private:
    static PropellerOstrelBoss* s_pInstance;
};
