#pragma once
// The ladder climber's thrown hammer: a body-less arc under gravity -64 that hurts heroes, vanishes once it has
// struck one or been struck, and is removed soon after it falls below the view.
#include <cstdint>

#include "combat/CombatCore.h"
#include "combat/CombatListener.h"
#include "qzEntity.h"
#include "qzStateMachine.h"

class qzAnimComponent;

class LadderHammer : public qzEntity, public CombatListener, public StateListener {
public:
    enum : int32_t { kStateFlying = 0, kStateGone = 1 };
    static constexpr float kGravity = -64.0f;
    static constexpr float kMaxFallSpeed = 36.0f;
    static constexpr float kBelowView = 3.0f;
    static constexpr float kGoneTime = 0.02f;

    LadderHammer(qzEnv* env, const qzVec3& position, const qzVec3& velocity);
    ~LadderHammer() override;

    void Update(float dt) override;

    uint32_t GetHitResponse(const HitInfo& hit) override;
    void OnDamaged(HitInfo& hit) override { OnHit(hit); }
    void OnKilled(HitInfo& hit) override { OnHit(hit); }
    void OnAttackLanded(CombatCore* victim, uint32_t flags) override;
    void OnStateEnter() override;
    void OnStateUpdate() override;
    void OnStateExit() override {}

    int32_t GetState() const { return m_stateMachine.GetState(); }

    qzStateMachine m_stateMachine;
    CombatCore m_combat;
    qzAnimComponent* m_pAnim = nullptr;
    qzVec3 m_velocity;
    qzVec3 m_acceleration;
    float m_launchSpeed = 0.0f;

private:
    void OnHit(const HitInfo& hit);
};
