#pragma once
// The small glowing orb that bursts out of a struck or defeated enemy (and out of checkpoints, darkness wells and
// some projectiles), homes in on a player and, caught, gives that player a point of health or some magic. It has
// no body and no combat core: a distance test of its own catches it.
// Its states are also its creators' interface: they park it floating (3), let it grow back (4, floating again
// after 0.8 s) or send it off to its target (1) right after construction.
#include <cstdint>

#include "stage/LevelObject.h"
#include "qzStateMachine.h"
#include "qzTween.h"

class AfterImage;
class qzAnimComponent;

class LeechOrb : public LevelObject, public StateListener {
public:
    static constexpr uint32_t kObjectType = 323;  // ABSORB_ORB
    enum Mode : int32_t { kModeHealth = 0, kModeDarkness = 1, kModeDarknessLarge = 2 };
    enum State : int32_t { kStateBurst = 0, kStateFly = 1, kStateFade = 2, kStateFloat = 3, kStateRegrown = 4 };
    static constexpr float kBurstTime = 0.23333333f, kRestUntil = 0.35f;
    static constexpr float kSpeed = 22.0f, kDarknessTopSpeed = 32.0f, kTurnRate = 0.15f;
    static constexpr float kRetuneTime = 3.0f, kRampStart = 0.75f, kRampTime = 0.5f;
    static constexpr float kCatchReach = 1.6f;
    static constexpr float kLifetime = 120.0f, kFadeTime = 0.25f, kRegrowTime = 0.8f;
    static constexpr float kDepth = -1.2f, kFloatDepth = 2.8f;
    static constexpr int32_t kTrailPalette = 137;
    static constexpr int32_t kSoundHealth = 565, kSoundDarkness = 673;
    static constexpr int32_t kMagicSmall = 4, kMagicLarge = 30;

    // The kind is the mode (0 health, 1 darkness, 2 large darkness); the target is the first player under the
    // root, which creators may change before the first update.
    LeechOrb(tqEnv* env, const qzVec3& position, int32_t kind = kModeHealth);
    ~LeechOrb() override;

    void Update(float dt) override;

    // The hero it flies to (weak: the hero may go first).
    void SetTarget(qzEntity* hero) { qzEntityRef::Set(&m_target, hero); }
    // Sets off towards its target.
    void Start() { RequestState(kStateFly); }
    void RequestState(int32_t state) { m_stateMachine.RequestState(state); }
    // The state entered, or the one asked for before the orb's first update.
    int32_t GetState() const {
        return m_stateMachine.m_requestPending ? m_stateMachine.m_requestedState : m_stateMachine.GetState();
    }

    // StateListener.
    void OnStateEnter() override;
    void OnStateUpdate() override;
    void OnStateExit() override;

    qzVec3 m_burstFrom;
    qzVec3 m_burstTo;
    qzVec3 m_burstDir;
    qzTween m_tween;
    float m_speed = 0.0f;
    float m_turnRate = 0.0f;
    float m_heading = 0.0f;
    qzEntityRef m_target;
    qzVec3 m_restPosition;
    qzVec3 m_acceleration;
    qzAnimComponent* m_pAnim = nullptr;
    int32_t m_kind;  // the mode
    qzStateMachine m_stateMachine;
    qzVec3 m_velocity;
    AfterImage* m_pTrail = nullptr;
    float m_wobblePhase = 0.0f;
    float m_retuneTimer = 0.0f;

private:
    void UpdateHoming(float dt);
    void Catch(class Player* player);
};
