#pragma once
// The reaper boss's scythe (VOROZER_OSTREL_SCYTHE, 228): waits hidden in his hand, is launched along a curve
// that an angle turning toward an end angle and two radii describe, and is caught when he comes near. At his
// death it spins off diagonally and removes itself once out of view. Only his blade blocks it; nothing hurts it.
#include <cstdint>

#include "combat/CombatCore.h"
#include "combat/CombatListener.h"
#include "objects/SilhouetteComponent.h"
#include "qzEntity.h"
#include "qzSoundEmitter.h"
#include "qzStateMachine.h"

class qzAnimComponent;

class VorozerOstrelScythe : public qzEntity, public CombatListener, public StateListener {
public:
    static constexpr uint32_t kObjectType = 228;
    enum : int32_t { kStateFlying = 0, kStateFlyingOff = 1, kStateHeld = 2 };
    static constexpr float kHarmlessTime = 1.0f / 6.0f;  // seconds of a fresh flight before it hurts
    static constexpr float kPauseShare = 0.685f;          // of the pause length, the second pause
    static constexpr int32_t kBlockedHitType = 19;
    static const HitDesc kScytheHit;

    VorozerOstrelScythe(qzEnv* env, const qzVec3& position, qzEntity* owner);
    ~VorozerOstrelScythe() override;

    void Update(float dt) override;
    uint32_t GetHitResponse(const HitInfo& hit) override;
    void OnStateEnter() override;
    void OnStateUpdate() override;
    void OnStateExit() override {}

    // Angles in degrees; turnRate in radians per second (negative turns the angle down).
    void Launch(const qzVec3& radii, float startDegrees, float endDegrees, float turnRate);
    void Catch();
    int32_t GetState() const { return m_stateMachine.GetState(); }
    // The state it is in or about to enter.
    int32_t PendingState() const {
        return m_stateMachine.m_requestPending ? m_stateMachine.m_requestedState : m_stateMachine.GetState();
    }
    void RequestState(int32_t state) { m_stateMachine.RequestState(state); }

    qzAnimComponent* m_pAnim = nullptr;
    qzStateMachine m_stateMachine;
    qzSoundEmitter m_sound;
    CombatCore m_core;
    SilhouetteComponent m_silhouette;
    qzVec3 m_radii;
    float m_turnRate = 1.0f;
    float m_pauseLength = 0.0f;
    float m_pauseTimer = 0.0f;
    float m_holdTimer = 0.0f;  // negative: no second pause
    float m_angle = 0.0f;
    float m_endAngle = 0.0f;
    qzEntity* m_pOwner;

private:
    void Move();
    float m_dt = 0.0f;
};
