#pragma once
// The tinker boss's thrown wrench: a boomerang (mode 0) that turns after 0.75 s and homes in on the boss, which
// catches it, or a lobbed one (modes 1 and 2) that falls and goes when it leaves the view. Most player attacks
// clank off it.
#include <cstdint>

#include "combat/CombatCore.h"
#include "combat/CombatListener.h"
#include "qzEntity.h"
#include "qzSoundEmitter.h"
#include "qzStateMachine.h"

class qzAnimComponent;

class TinkerOstrelWrench : public qzEntity, public CombatListener, public StateListener {
public:
    enum : int32_t { kModeBoomerang = 0, kModeLobbed = 1, kModeLobbedLight = 2, kModeReturning = 3 };
    enum : int32_t { kStateFlying = 0, kStateGone = 1 };
    static constexpr float kTurnTime = 0.75f;
    static constexpr float kCatchDistanceSq = 1.0f;
    static constexpr float kGoneTime = 0.02f;
    static constexpr float kViewMargin = 3.0f;
    static constexpr int32_t kSoundCaught = 412;
    static const HitDesc kHit;

    TinkerOstrelWrench(qzEnv* env, const qzVec3& position, const qzVec3& velocity, int32_t mode);
    ~TinkerOstrelWrench() override;

    void Update(float dt) override;
    uint32_t GetHitResponse(const HitInfo& hit) override;
    void OnStateEnter() override;
    void OnStateUpdate() override;
    void OnStateExit() override {}

    int32_t GetState() const { return m_stateMachine.GetState(); }

    int32_t m_mode;
    qzAnimComponent* m_pAnim = nullptr;
    qzStateMachine m_stateMachine;
    qzSoundEmitter m_sound;
    CombatCore m_core;
    qzVec3 m_velocity;
    float m_speed;
    qzVec3 m_acceleration;
    float m_age = 0.0f;

private:
    float m_dt = 0.0f;
};
