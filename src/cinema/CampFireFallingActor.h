#pragma once
// The figure that falls from the sky in the camp-fire dream: it drops onto the dream's centre, trembles, flies
// back up, and at the end of the dream sinks toward the players, who catch it by walking under it. The camp
// fire builds it and drives it entirely through state requests; nothing that hits it has an effect.
#include <cstdint>

#include "combat/CombatCore.h"
#include "combat/CombatListener.h"
#include "qzCameraShake.h"
#include "qzEntity.h"
#include "qzSoundEmitter.h"
#include "qzStateMachine.h"
#include "qzVec3.h"

class qzAnimComponent;
class qzPhysicsCharacter;

class CampFireFallingActor : public qzEntity, public CombatListener, public StateListener {
public:
    enum State : int32_t {
        kState_Rest = 0,
        kState_Fall = 1,
        kState_Landed = 2,
        kState_FlyAway = 3,
        kState_Return = 4,
        kState_Descend = 5,
        kState_Caught = 6,
        kState_Missed = 7,
    };
    static constexpr uint32_t kBankRow = 13;  // of the anim-bank table, player 0's variant
    static constexpr float kFallSpeed = -40.0f;
    static constexpr float kFlyAwayAcceleration = 40.0f;
    static constexpr float kFlyAwayTime = 2.0f;
    static constexpr float kReturnSpeed = -30.0f;
    static constexpr float kDescentSpeed = -10.0f;
    static constexpr float kJitterIntensity = 36.0f;
    static constexpr float kJitterScale = 0.02f;
    static constexpr float kGravityScale = 3.0f;
    static constexpr uint32_t kBodyCategory = 0x10;
    static constexpr uint32_t kBodyMask = 0x82C7;
    static constexpr int32_t kCatchSound = 155;
    static constexpr qzVec3 kBaseOffset{0.0f, 0.0f, 2.0f};

    CampFireFallingActor(qzEnv* env, const qzVec3& position);
    ~CampFireFallingActor() override;

    uint32_t GetHitResponse(const HitInfo&) override { return 0; }
    void OnStateEnter() override;
    void OnStateUpdate() override;
    void OnStateExit() override {}

    int32_t GetState() const { return m_stateMachine.GetState(); }
    void RequestState(int32_t state) {
        if (m_stateMachine.GetState() != state) m_stateMachine.RequestState(state);
    }
    bool IsShown() const;
    // The character controller touches the ground.
    bool IsGrounded() const;

    qzStateMachine m_stateMachine;
    qzPhysicsCharacter* m_physics = nullptr;
    qzAnimComponent* m_anim = nullptr;
    CombatCore m_combat;
    qzSoundEmitter m_sound;
    qzCameraShake m_shake{1.0f, 1.0f};  // a private jitter source, stepped here
    qzVec3 m_baseOffset = kBaseOffset;

private:
    void Jitter(float dt);
    void SetShown(bool shown);
};
