#pragma once
// The dragon whelp's rock: a body-less entity that flies in a straight line and hurts players; struck by
// attack kind 5 it is batted up and away under gravity and hurts enemies instead. It leaves 3 units beyond the
// view.
#include "combat/CombatCore.h"
#include "combat/CombatListener.h"
#include "qzEntity.h"
#include "qzSoundEmitter.h"
#include "qzStateMachine.h"

class qzAnimComponent;

class FlamingRock : public qzEntity, public CombatListener, public StateListener {
public:
    enum : int32_t { kStateFlying = 0, kStateGone = 1, kStateBatted = 2 };
    static constexpr const char* kBank = "objects/flamingRock.anb";
    static constexpr float kBatSpeed = 20.0f;
    static constexpr float kBatGravity = -40.0f;
    static constexpr float kBatDelay = 0.1f;
    static constexpr float kViewMargin = 3.0f;

    FlamingRock(qzEnv* env, const qzVec3& position, const qzVec3& velocity);
    ~FlamingRock() override;

    uint32_t GetHitResponse(const HitInfo& hit) override;
    void OnDamaged(HitInfo& hit) override { OnKilled(hit); }
    void OnKilled(HitInfo& hit) override;
    void OnAttackLanded(CombatCore* victim, uint32_t flags) override;
    void OnStateEnter() override;
    void OnStateUpdate() override;
    void OnStateExit() override {}

    int32_t GetState() const { return m_stateMachine.GetState(); }

    qzAnimComponent* m_pAnim = nullptr;
    qzStateMachine m_stateMachine;
    qzSoundEmitter m_sound;
    CombatCore m_combat;
    qzVec3 m_velocity;
    qzVec3 m_accel;
};
