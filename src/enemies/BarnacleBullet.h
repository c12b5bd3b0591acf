#pragma once
// The barnacle's bullet: a body-less shot that falls ballistically in air and, in water, drifts and sinks with a
// sideways wobble; it asks for water every frame. Attack kind 5 sends it back and kind 26 bats it, after which it
// strikes enemies too.
#include "combat/CombatCore.h"
#include "combat/CombatListener.h"
#include "qzEntity.h"
#include "qzSoundEmitter.h"
#include "qzStateMachine.h"

class qzAnimComponent;

class BarnacleBullet : public qzEntity, public CombatListener, public StateListener {
public:
    enum : int32_t {
        kStateFlying = 0,
        kStateGone = 1,
        kStateSentBack = 2,
        kStateBatted = 3,
    };
    static constexpr float kGravity = 50.0f;
    static constexpr float kWobble = 0.2f;
    static constexpr float kReturnedLife = 10.0f;
    static constexpr float kBelowView = 3.0f;
    static constexpr int32_t kReturnSound = 310;

    BarnacleBullet(qzEnv* env, const qzVec3& position, const qzVec3& velocity, bool inWater);
    ~BarnacleBullet() override;

    void Update(float dt) override;

    uint32_t GetHitResponse(const HitInfo& hit) override;
    void OnDamaged(HitInfo& hit) override { OnKilled(hit); }
    void OnKilled(HitInfo& hit) override;
    void OnAttackLanded(CombatCore* victim, uint32_t flags) override;
    void OnStateEnter() override;
    void OnStateUpdate() override;
    void OnStateExit() override {}

    int32_t GetState() const { return m_stateMachine.GetState(); }

    qzStateMachine m_stateMachine;
    qzSoundEmitter m_sound;
    CombatCore m_combat;
    qzAnimComponent* m_pAnim = nullptr;
    qzVec3 m_velocity;
    qzVec3 m_initialVelocity;
    bool m_inWater;
    float m_wobble = 0.0f;
    float m_sinkTime = 0.0f;

private:
    void Fly(float dt);
    bool IsInWater() const;
    void Strike(int32_t attackMask);
};
