#pragma once
// The polar boss's snowball (POLAR_SNOWBALL, 227). A kicked one (floor height 0) rolls at constant speed and
// bounces between the view's sides; an arcing one flies under gravity and bursts once it falls 1.6 below its
// floor height. The charging boss scoops kicked ones up and his swing flings them back over his head.
#include <cstdint>

#include "combat/CombatCore.h"
#include "combat/CombatListener.h"
#include "qzEntity.h"
#include "qzSoundEmitter.h"
#include "qzStateMachine.h"

class qzAnimComponent;

class PolarSnowball : public qzEntity, public CombatListener, public StateListener {
public:
    static constexpr uint32_t kObjectType = 227;
    enum : int32_t { kStateFlying = 0, kStateScooped = 1, kStateBurst = 2 };
    static constexpr const char* kBank = "enemies/polarOstrelSnowball.anb";
    static constexpr float kGrace = 0.5f, kBounceGuard = 0.1f, kGravity = -64.0f;
    static const HitDesc kHit;

    PolarSnowball(qzEnv* env, const qzVec3& position, const qzVec3& velocity, float floorHeight);
    ~PolarSnowball() override;

    void Update(float dt) override;
    uint32_t GetHitResponse(const HitInfo& hit) override;
    void OnDamaged(HitInfo& hit) override { OnKilled(hit); }
    void OnKilled(HitInfo& hit) override;
    void OnAttackLanded(CombatCore* victim, uint32_t flags) override;
    void OnStateEnter() override;
    void OnStateUpdate() override;
    void OnStateExit() override {}

    int32_t GetState() const { return m_stateMachine.GetState(); }
    void Request(int32_t state);

    qzEntityRef m_owner;
    float m_grace = kGrace;
    qzVec3 m_home;
    float m_floorHeight;
    qzVec3 m_acceleration;
    qzAnimComponent* m_pAnim = nullptr;
    qzStateMachine m_stateMachine;
    CombatCore m_core;
    qzSoundEmitter m_sound;
    qzVec3 m_velocity;
    float m_bounceTimer = 0.0f;

private:
    void Bounce();
    void UpdateFlying();
    float m_dt = 0.0f;
};
