#pragma once
// Built by the object factory for CLAW (85): a harpoon launcher fixed to a ceiling, a wall or a floor, which may
// travel along a level path. When a player comes into its line of fire it blinks a warning for half a second and
// shoots a harpoon straight out of its mouth. Sideways harpoons stick in the wall they hit, shake, blink and go;
// upward and downward ones drop away. Harpoons hurt players only in flight; the claw takes no damage.
#include <cstdint>

#include "combat/CombatCore.h"
#include "combat/CombatListener.h"
#include "stage/LevelObject.h"
#include "qzCameraShake.h"
#include "qzSoundEmitter.h"
#include "qzStateMachine.h"

class PathMotionComponent;
class Player;
class qzAnimComponent;
class qzPhysicsCharacter;

class SkillClaw : public LevelObject, public StateListener, public CombatListener {
public:
    enum State : int32_t { kState_Watching = 0, kState_Warning = 1, kState_Firing = 2 };
    enum Mode : int32_t { kMode_Down = 0, kMode_Right = 1, kMode_Left = 2, kMode_Up = 3 };
    static constexpr const char* kBank = "objects/skillClaw.anb";
    static constexpr float kReach = 2.0f;          // the line of fire's half width
    static constexpr float kWarningTime = 0.5f;
    static constexpr float kBlinkStep = 0.05f;
    static constexpr float kFiringTime = 0.5f;
    static constexpr float kSideMuzzleDrop = 0.4f;

    // The firing direction of a placed rotation angle.
    static int32_t ModeOfAngle(float angle);
    // Whether a player standing at offset (dx, dy) from the claw is in the line of fire of the mode.
    static bool InLineOfFire(int32_t mode, float dx, float dy);

    SkillClaw(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, float rotation);
    ~SkillClaw() override;

    // StateListener.
    void OnStateEnter() override;
    void OnStateUpdate() override;
    void OnStateExit() override {}
    // CombatListener: struck, but never hurt.
    uint32_t GetHitResponse(const HitInfo&) override { return kHitDamage; }
    void AdjustDamage(HitInfo& hit) override { hit.desc.damage = 0.0f; }

    int32_t GetState() const { return m_stateMachine.GetState(); }

    PathMotionComponent* m_pPath = nullptr;
    qzPhysicsCharacter* m_pBody = nullptr;
    qzAnimComponent* m_pAnim = nullptr;
    qzStateMachine m_stateMachine;
    CombatCore m_combatCore{this};
    qzSoundEmitter m_sound;
    float m_waitTimer = 0.0f;
    int32_t m_mode = kMode_Down;
    float m_blinkTimer = 0.0f;
    bool m_blinkOn = true;

private:
    void SetPathPaused(bool paused);
    void Fire();
};

// The claw's harpoon: flies at 30 along its mode's heading until it touches something.
class SkillClawHarpoon : public LevelObject, public StateListener, public CombatListener {
public:
    enum State : int32_t { kState_Flying = 0, kState_Stuck = 1, kState_Vanishing = 2, kState_Dropping = 3 };
    static constexpr const char* kBank = "objects/skillClawHarpoon.anb";
    static constexpr float kSpeed = 30.0f;
    static constexpr float kStuckTime = 1.0f, kJitterTime = 0.25f, kJitterIntensity = 20.0f, kJitterScale = 0.04f;
    static constexpr float kBlinkStep = 0.032f, kVanishTime = 1.0f;
    static constexpr float kDropGravity = -40.0f, kDropKick = 10.0f, kDropSpread = 5.0f, kDropDepth = -0.75f;
    static constexpr float kBelowView = 3.0f;
    static constexpr uint32_t kFlightMask = 0x82C5, kStuckCategory = 2;
    static constexpr int32_t kKnockDownKind = 5;

    // The sprite's rotation of each mode.
    static float RotationOfMode(int32_t mode);

    SkillClawHarpoon(tqEnv* env, const qzVec3& position, int32_t mode);
    ~SkillClawHarpoon() override;

    // StateListener.
    void OnStateEnter() override;
    void OnStateUpdate() override;
    void OnStateExit() override {}
    // CombatListener.
    uint32_t GetHitResponse(const HitInfo&) override { return kHitDamage; }
    void OnDamaged(HitInfo& hit) override;
    void OnKilled(HitInfo& hit) override { OnDamaged(hit); }

    int32_t GetState() const { return m_stateMachine.GetState(); }

    qzAnimComponent* m_pAnim = nullptr;
    qzStateMachine m_stateMachine;
    CombatCore m_combatCore{this};
    qzSoundEmitter m_sound;
    qzPhysicsCharacter* m_pBody = nullptr;
    qzCameraShake m_shake{1.0f, 1.0f};
    qzVec3 m_baseOffset;
    float m_blinkTimer = 0.0f;
    int32_t m_mode;
};
