#pragma once
// The alchemist boss's bomb leaves two of these on the ground, one crawling each way: an enemy-side flame that
// falls until it lands, then hugs floors, walls and ceilings for 8 seconds. Its combat core hears through a
// listener that does nothing, so a hit it lands does not end it. Its maker adds it under the environment's root.
#include "combat/CombatCore.h"
#include "combat/CombatListener.h"
#include "qzEntity.h"
#include "qzVec3.h"

class qzAnimComponent;
class qzEnv;
class qzPhysicsCharacter;

class PlagueFloorFlame : public qzEntity {
public:
    static constexpr float kFalling = -80.0f;
    static constexpr float kLife = 8.0f;
    static constexpr uint32_t kBodyMask = 0x82c7;
    static const HitDesc kHit;

    PlagueFloorFlame(qzEnv* env, const qzVec3& position, bool leftward);

    void Update(float dt) override;

    bool m_leftward;
    qzPhysicsCharacter* m_pCharacter = nullptr;
    qzAnimComponent* m_pAnim = nullptr;
    CombatCore m_combatCore{&s_quiet};
    qzVec3 m_lastPosition;
    float m_stationaryTime = 0.0f;

private:
    void Crawl();
    static inline CombatListener s_quiet;
};
