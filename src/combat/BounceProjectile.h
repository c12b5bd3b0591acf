#pragma once
// A projectile that bounces off floors, walls and ceilings at fixed speeds, turns back at the edge of the view
// and draws a blinking three-piece tail from a short trail of its past positions.
#include <cstdint>

#include "combat/Projectile.h"

class BounceProjectile : public Projectile {
public:
    static constexpr uint32_t kObjectType = 186;  // BOUNCE_PROJECTILE
    static constexpr float kSpeedX = 24.0f;
    static constexpr float kBounceY = 21.0f;
    static constexpr float kGravityScale = 2.0f;
    static constexpr float kTrailPeriod = 1.0f / 60.0f;
    static constexpr float kTrailDepth = 0.71f;
    static constexpr float kContactThreshold = 0.1f;
    static constexpr float kDefaultHalfWidth = 0.4f;
    static constexpr uint32_t kDeathAreaCategory = 32;
    static constexpr uint32_t kResponseVanish = 0x4000;
    static constexpr int32_t kRelic = 10;
    static constexpr int kTrailLength = 11;
    static constexpr int kTails = 3;

    BounceProjectile(qzEnv* env, const qzVec3& position, const qzVec3& velocity, const ProjectileDesc& desc);

    void Update(float dt) override;
    void OnContactBegin(const qzContactInfo& info) override;
    void OnAttackLanded(CombatCore* victim, uint32_t response) override;

    void Vanish();
    bool IsLeavingView(float direction) const;

    qzAnimComponent* m_pTails[kTails] = {};
    qzVec3 m_vPosTrail[kTrailLength];  // entry 1 the newest
    qzVec3 m_velocity;
    float m_trailTimer = 0.0f;

private:
    void UpdateTrail();
};
