#pragma once
// The propeller boss as far as its background airship needs it: the stage's one boss (its global pointer), its
// six lane positions, its pattern value, its lane-hunt and low-health alternation flags, what its sky clouds
// read (the skiff phase and the cloud speed) and its combat core.
// Built by the object factory for PROPELLER_OSTREL_BOSS (49).
#include <cstdint>

#include "combat/CombatCore.h"
#include "combat/CombatListener.h"
#include "stage/LevelObject.h"

class PropellerOstrelBoss : public LevelObject, public CombatListener {
public:
    static constexpr int32_t kLaneCount = 6;

    PropellerOstrelBoss(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position);
    ~PropellerOstrelBoss() override;

    // The boss of the running stage, null without one.
    static PropellerOstrelBoss* Get() { return s_pInstance; }
    float GetLaneX(int32_t lane) const { return m_laneX[lane]; }

    float m_laneX[kLaneCount] = {};
    int32_t m_pattern = 0;
    bool m_laneHunt = false;
    bool m_lowHealthAlternation = false;
    uint8_t m_skiffPhase = 0;  // while set, clouds above the camera's centre may be culled
    float m_cloudSpeed = 0.0f;  // units per second, before each cloud's own factor
    CombatCore m_combat{this};

private:
    static PropellerOstrelBoss* s_pInstance;
};
