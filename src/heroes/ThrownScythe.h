#pragma once
// The reaper's sickle (THROWING_SCYTHE, 260): flies out, slows, turns and flies back like a boomerang until the
// reaper catches it. It drops away, flickering, when it hits something, touches a wall or has flown 1.55 s. An
// upgraded sickle passes through walls and through the blocks it breaks.
#include <cstdint>

#include "combat/CombatCore.h"
#include "combat/CombatListener.h"
#include "stage/LevelObject.h"
#include "qzSoundEmitter.h"
#include "qzStateMachine.h"

class qzAnimComponent;
class qzPhysicsCharacter;
class tqEnv;

class ThrownScythe : public LevelObject, public CombatListener, public StateListener {
public:
    static constexpr uint32_t kObjectType = 260;
    enum State : int32_t { kStateFlying = 0, kStateDropping = 1 };
    static constexpr const char* kBank = "playerVorozer/throwingScythe.anb";
    static constexpr int32_t kPalette = 418, kUpgradedPalette = 419;
    static constexpr float kHalfSize = 0.8f;
    static constexpr uint32_t kWallMask = 0x8285;
    static constexpr float kSpeed = 32.0f;          // out and back, never faster
    static constexpr float kTurnDelay = 0.13333334f;
    static constexpr float kSlowing = 75.0f;        // per second
    static constexpr float kFlightTime = 1.55f;
    static constexpr float kCatchReach = 1.8f;
    static constexpr float kDropTime = 2.5f;
    static constexpr float kDropLift = 16.0f, kDropGravityScale = 2.5f;
    static constexpr uint32_t kAttackMask = 0xe;
    static constexpr uint32_t kUpgradedHitFlag = 0x20000000;
    static constexpr int32_t kSoundThrow = 665, kSoundDrop = 664;

    // direction's x sets the way it flies; extraSpeed is added to the flight speed. The owner catches it.
    ThrownScythe(tqEnv* env, const qzVec3& position, const qzVec3& direction, qzEntity* owner, bool upgraded,
                 float extraSpeed);
    ~ThrownScythe() override;

    int32_t GetState() const { return m_stateMachine.GetState(); }
    void RequestDrop() {
        if (GetState() != kStateDropping) m_stateMachine.RequestState(kStateDropping);
    }

    // CombatListener: it cannot be hit.
    uint32_t GetHitResponse(const HitInfo&) override { return 0; }
    void OnAttackLanded(CombatCore* victim, uint32_t response) override;
    // StateListener
    void OnStateEnter() override;
    void OnStateUpdate() override;
    void OnStateExit() override {}

    qzStateMachine m_stateMachine{this};
    CombatCore m_combat{this};
    qzSoundEmitter m_sound;
    qzAnimComponent* m_pAnim = nullptr;
    qzPhysicsCharacter* m_pBody = nullptr;
    qzEntity* m_owner;
    uint8_t m_upgraded;
    float m_extraSpeed;
};
