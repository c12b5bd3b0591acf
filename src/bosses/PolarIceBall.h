#pragma once
// The polar arena's ice: the snow a dig throws out of a block (kind 0, an ice ball) and the chunk that drops from
// the top of the view to refill a dug block (kind 1, an icicle). Unarmed ice neither hurts nor takes hits.
#include <cstdint>

#include "combat/CombatCore.h"
#include "combat/CombatListener.h"
#include "qzCameraShake.h"
#include "qzEntity.h"
#include "qzStateMachine.h"

class qzAnimComponent;

class PolarIceBall : public qzEntity, public CombatListener, public StateListener {
public:
    enum : int32_t { kKindBall = 0, kKindIcicle = 1 };
    enum : int32_t { kStateFlying = 0, kStateTrembling = 1, kStateBroken = 2 };
    static constexpr const char* kBallBank = "objects/iceBall.anb";
    static constexpr const char* kIcicleBank = "objects/icicle.anb";
    static const HitDesc kHit;

    PolarIceBall(qzEnv* env, const qzVec3& position, const qzVec3& velocity, int32_t kind, bool armed);
    ~PolarIceBall() override;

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

    bool m_armed;
    qzVec3 m_acceleration;
    int32_t m_kind;
    qzAnimComponent* m_pAnim = nullptr;
    qzStateMachine m_stateMachine;
    CombatCore m_core;
    qzVec3 m_velocity;
    qzVec3 m_savedOffset;
    qzCameraShake m_shake;

private:
    void Break();
    float m_dt = 0.0f;
};
