#pragma once
// The tinker fighter's wrench: thrown straight (it comes back to its owner after half a second, aiming past a
// screen-wrap edge the way the owner went through it), lobbed from the panicked run or fired from the gear (both
// fall and go once well outside the view). The gear's own attacks pass through it.
#include <cstdint>

#include "combat/CombatCore.h"
#include "combat/CombatListener.h"
#include "qzEntity.h"
#include "qzSoundEmitter.h"
#include "qzStateMachine.h"

class qzAnimComponent;

class btTinkerOstrelWrench : public qzEntity, public CombatListener, public StateListener {
public:
    enum : int32_t { kModeThrown = 0, kModeLobbed = 1, kModeFired = 2, kModeReturning = 3 };
    enum : int32_t { kStateFlying = 0, kStateGone = 1, kStateDestroyed = 2 };
    static constexpr const char* kBank = "battle/btTinkerOstrel.anb";
    static constexpr float kSpinRate = 3.0f, kDepth = -0.75f;
    static constexpr uint32_t kRenderLayer = 5;
    static constexpr float kLobGravity = -64.0f, kFiredGravity = -48.0f;
    static constexpr float kReturnAfter = 0.5f, kCatchDistanceSq = 1.0f, kGoneAfter = 0.02f;
    static constexpr float kOutsideView = 11.2f, kWrapBack = 4.8f, kKilledAfter = 0.1f;
    static constexpr int32_t kKindGear = 11, kKindBreaks = 5;
    static constexpr uint32_t kTakesHit = 0x41;
    static constexpr int32_t kSoundCaught = 412;

    btTinkerOstrelWrench(qzEnv* env, qzEntity* owner, const qzVec3& position, const qzVec3& velocity, int32_t mode);
    ~btTinkerOstrelWrench() override;

    void Update(float dt) override;
    uint32_t GetHitResponse(const HitInfo& hit) override;
    void OnKilled(HitInfo& hit) override;
    void OnStateEnter() override;
    void OnStateUpdate() override;
    void OnStateExit() override {}

    int32_t GetState() const { return m_stateMachine.GetState(); }
    // The state it is in or is about to enter.
    int32_t GetComingState() const {
        return m_stateMachine.m_requestPending ? m_stateMachine.m_requestedState : m_stateMachine.GetState();
    }

    qzEntityRef m_owner;
    int32_t m_mode;
    qzVec3 m_velocity;
    float m_launchSpeed = 0.0f;
    qzVec3 m_acceleration;
    qzVec3 m_fixedAim;  // zero while unset
    qzVec3 m_lastAim;
    float m_age = 0.0f;
    qzAnimComponent* m_pAnim = nullptr;
    qzStateMachine m_stateMachine;
    qzSoundEmitter m_sound;
    CombatCore m_core;

private:
    qzVec3 AimPoint();
    float m_dt = 0.0f;
};
