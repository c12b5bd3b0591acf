#pragma once
// The reaper's scythe wheel: flies straight until it meets a surface, grips it for a moment, then rolls along
// floors, walls and ceilings, clinging to them and turning over their corners, until it has lived 2.7 s, floats
// free for 1/6 s, stands still for a quarter second, leaves the view or touches a deadly body; then it bursts. An
// upgraded wheel carries three orbiting scythes. Every gripping wheel counts in one shared counter: the first
// starts the rolling sound and the last one's end stops it.
#include <cstdint>

#include "combat/CombatCore.h"
#include "combat/CombatListener.h"
#include "qzEntity.h"
#include "qzSoundEmitter.h"
#include "qzStateMachine.h"

class OrbitProjectile;
class qzAnimComponent;
class qzPhysicsCharacter;
class tqEnv;

class RollingScytheWheel : public qzEntity, public CombatListener, public StateListener {
public:
    enum State : int32_t { kStateFlying = 0, kStateGripping = 1, kStateRolling = 2, kStateBursting = 3 };
    static constexpr const char* kBank = "playerVorozer/scytheWheel.anb";
    static constexpr int32_t kUpgradedPalette = 444;
    static constexpr uint32_t kBodyMask = 0x82c7, kSpawnTestMask = 0x82a5, kEndingCategories = 0x20 | 0x80;
    static constexpr float kCling = 1000.0f;      // gravity pressing it to its surface
    static constexpr float kFloorGravity = 79.0f; // rolling along a floor
    static constexpr float kFreeGravityCap = 92.0f;
    static constexpr float kGripTime = 0.25f, kQuickGripTime = 0.1f;
    static constexpr float kFlightLife = 2.75f, kRollLife = 2.7f;
    static constexpr float kFreeTime = 0.16666667f, kStuckTime = 0.25f;
    static constexpr float kViewHalf = 1.6f;
    static constexpr uint32_t kNameCodeFast = 180;
    static constexpr float kScytheTurn = 12.0f;
    static constexpr float kScytheSpacing = 2.3561945f;  // 135 degrees
    static constexpr int32_t kSoundRoll = 709, kSoundRollUpgraded = 710, kSoundBurst = 452;
    static constexpr uint32_t kUpgradedHitFlag = 0x20000000;
    static const HitDesc kWheelHit;

    // Starts at fallback's x when its box at position overlaps a wall.
    RollingScytheWheel(tqEnv* env, const qzVec3& position, const qzVec3& fallback, const qzVec3& velocity,
                       bool upgraded, int32_t playerIndex);
    ~RollingScytheWheel() override;

    int32_t GetState() const { return m_stateMachine.GetState(); }
    void RequestBurst() {
        if (GetState() != kStateBursting) m_stateMachine.RequestState(kStateBursting);
    }
    void DisableCollision();
    // Sets the velocity and marks the wheel as turned this step (the later surface rules then leave it be).
    void SetVelocity(float x, float y);
    // The velocity alone, as a surface rule's second half writes it.
    void SetBodyVelocity(float x, float y);
    void SetGravity(float x, float y);
    qzVec3 GetGravity() const;
    qzVec3 GetVelocity() const;
    // How many wheels count toward the rolling sound.
    static int32_t RollingCount() { return s_rolling; }

    void Update(float dt) override;
    uint32_t GetHitResponse(const HitInfo&) override { return kHitDamage; }
    void OnAttackLanded(CombatCore* victim, uint32_t response) override;
    void OnStateEnter() override;
    void OnStateUpdate() override;
    void OnStateExit() override {}

    qzStateMachine m_stateMachine{this};
    CombatCore m_combat{this};
    qzSoundEmitter m_sound;
    qzAnimComponent* m_pAnim = nullptr;
    qzPhysicsCharacter* m_pBody = nullptr;
    qzEntityRef m_scythes[3];
    int32_t m_upgraded;
    int32_t m_playerIndex;
    float m_speed;
    qzVec3 m_savedVelocity;
    qzVec3 m_lastPosition;
    float m_stuckTime = 0.0f;  // never reset: a wheel that keeps stalling bursts
    float m_freeTime = 0.0f;
    uint8_t m_turned = 0;
    uint8_t m_counted = 0;
    qzVec3 m_lastPush;
    qzVec3 m_lastPushDir;

private:
    bool OffScreen() const;
    void Grip();
    void UpdateRolling(float dt);
    static int32_t s_rolling;
};
