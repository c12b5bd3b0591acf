#pragma once
// The tinker boss's gear missile: flies straight from a launcher of the walking machine, explodes on contact and
// leaves when it flies out of view. Some player attacks reflect it, after which it hurts enemies instead.
#include <cstdint>

#include "combat/CombatCore.h"
#include "combat/CombatListener.h"
#include "qzEntity.h"
#include "qzSoundEmitter.h"
#include "qzStateMachine.h"

class qzAnimComponent;

class TinkerOstrelGearMissile : public qzEntity, public CombatListener, public StateListener {
public:
    enum : int32_t { kStateFlying = 0, kStateReflected = 1, kStateGone = 2 };
    static constexpr float kViewMargin = 3.0f;
    static constexpr float kReflectGuard = 0.1f;  // a reflection within this of the last one is ignored
    static constexpr float kFlippedReflectSpeed = 15.0f;
    static constexpr int32_t kSoundLanded = 199;
    static const HitDesc kHit;

    // The caller links it under the root entity and may then set m_flipped and m_keepOffscreen.
    TinkerOstrelGearMissile(qzEnv* env, const qzVec3& position, const qzVec3& velocity);
    ~TinkerOstrelGearMissile() override;

    void Update(float dt) override;
    uint32_t GetHitResponse(const HitInfo& hit) override;
    void OnDamaged(HitInfo& hit) override { OnKilled(hit); }
    void OnKilled(HitInfo& hit) override;
    void OnAttackLanded(CombatCore* victim, uint32_t flags) override;
    void OnStateEnter() override;
    void OnStateUpdate() override;
    void OnStateExit() override {}

    int32_t GetState() const { return m_stateMachine.GetState(); }

    bool m_flipped = false;
    float m_keepOffscreen = 0.0f;
    bool m_reflected = false;
    qzAnimComponent* m_pAnim = nullptr;
    qzStateMachine m_stateMachine;
    qzSoundEmitter m_sound;
    CombatCore m_core;
    qzVec3 m_velocity;

private:
    float m_dt = 0.0f;
};
