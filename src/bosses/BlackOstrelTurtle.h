#pragma once
// The armoured turtle that the rival armoured boss rides and fights beside. It never takes damage (every hit
// is blocked or ignored, and the damage is set to 0); the boss builds it, adds it to the stage and drives it by
// numbered orders, direct state requests and a few shared fields, and reads back its state, anim and flags. Its
// own will is short reflexes: running, turning at walls, deflecting projectiles and recoiling from blocked hits.
// As a spinning shell it rises, hovers, glides, dashes, slams and drops; the boss also asks for its entry run,
// the run-out through the breakable blocks, the leap, the run-and-hop exit and the throw-off.
#include <cstdint>

#include "enemies/Enemy.h"
#include "objects/SilhouetteComponent.h"
#include "qzCameraShake.h"
#include "qzTween.h"

class BlackOstrelBoss;
class qzPhysicsCharacter;

class BlackOstrelTurtle : public Enemy {
public:
    enum : int32_t {
        kStateStand = 15,
        kStateRun = 16,
        kStateFireball = 17,
        kStateDeflect = 18,
        kStateWindUp = 19,
        kStateCharge = 20,
        kStateWallHit = 21,
        kStateDigCharge = 22,
        kStateJumpedOn = 24,
        kStateSpin = 25,
        kStateFlyingShell = 26,
        kStateShellDash = 27,
        kStateShellStruck = 28,
        kStateFloat = 29,
        kStateGlide = 30,
        kStateDrop = 31,
        kStateSlam = 32,
        kStateWait = 33,
        kStateEntryRun = 34,
        kStateRise = 35,
        kStateRunOut = 36,
        kStateLeap = 37,
        kStateFall = 38,
        kStateLand = 39,
        kStateRunAndHop = 40,
        kStateHop = 41,
        kStateHeld = 42,
        kStateThrownOff = 44,
    };
    static constexpr int32_t kOrderCount = 19;
    static constexpr const char* kBank = "enemies/blackOstrelTurtle.anb";
    static constexpr const char* kHubBank = "enemies/blackOstrelTurtleSPActor.anb";
    static constexpr float kGravity = -64.0f;
    static constexpr float kRiderlessSpeed = 6.25f;
    static constexpr float kMountedSpeed = 8.5f, kBoostSpeed = 9.5f;
    static constexpr float kBoostTime = 0.766667f;
    static constexpr float kFireballSpeed = 22.0f;
    static constexpr float kFlyingRiseTime = 3.0f, kRiseTime = 3.5f;
    static constexpr float kLeapTimeScale = 0.3f, kLeapSlowAt = 0.1f, kLeapSlowFor = 0.7f;
    static constexpr float kDeflectLockout = 3.0f;
    static constexpr int32_t kDeflectsBeforeLockout = 3;
    static constexpr uint32_t kMaxProjectileScan = 10, kMaxBlocks = 42;
    static constexpr int32_t kSoundWindUp = 654, kSoundFireballShot = 271, kSoundFireball = 707;
    static constexpr int32_t kSoundBlocked = 310, kSoundCharge = 706, kSoundSlam = 110, kSoundLaugh = 708;
    static constexpr uint32_t kResponseKind27 = 0x42, kResponseBlocked = 0x4A;
    static constexpr uint32_t kHitFlagOwnAttack = 0x1000;

    // The owner may be null (a scene without the boss); the turtle then only skips what it would tell it.
    BlackOstrelTurtle(tqEnv* env, const qzVec3& position, const qzVec3& facing, BlackOstrelBoss* owner);
    ~BlackOstrelTurtle() override;

    void Command(int32_t order);
    bool IsShellState(int32_t state) const;
    bool IsAvailable() const;
    float GetRunTime() const;
    qzVec3 GetStandingPoint() const;
    void GlideTo(const qzVec3& target, float speed);
    BlackOstrelBoss* GetOwner() const;

    uint32_t GetHitResponse(const HitInfo& hit) override;
    void AdjustDamage(HitInfo& hit) override { hit.desc.damage = 0.0f; }
    void OnBlocked(HitInfo& hit) override;
    void OnStateEnter() override;
    void OnStateUpdate() override;
    void OnStateExit() override;

    qzTween m_entryTween;
    qzTween m_slideTween;
    qzVec3 m_homePosition;
    bool m_blocksBroken = false;
    bool m_mounted = false;
    float m_stateTimer = 0.0f;
    float m_runDirection = 1.0f;
    float m_slideDirection = 1.0f;
    float m_turnCooldown = 0.0f;
    float m_timeSinceTurn = 0.0f;
    float m_boostTime = 0.0f;
    float m_pendingRunDirection = 0.0f;
    int32_t m_deflectCount = 0;
    float m_deflectLockout = 0.0f;
    uint8_t m_fireballsLeft = 0;
    float m_hoverClock = 0.0f;
    float m_hoverDirection = 0.0f;
    qzVec3 m_glideStart;
    qzVec3 m_glideTarget;
    bool m_glideArrived = false;
    float m_glideArrivedTime = 0.0f;
    float m_glideSpeed = 6.0f;
    bool m_chargeEnabled = false;
    float m_chargeCooldown = 0.0f;
    qzTween m_riseTween;
    SilhouetteComponent m_silhouette;
    qzCameraShake m_wobble;  // a local wobble of the sprite, not of the camera
    qzEntityRef m_owner;     // the boss may leave the stage first
    bool m_braking = false;
    float m_brakeTime = 0.0f;
    bool m_struck = false;
    bool m_slowedTime = false;  // the leap lowered the stage's time scale and owes it back
    qzVec3 m_animBase;

private:
    qzPhysicsCharacter* Body() const;
    float FacingSign() const { return IsFacingLeft() ? -1.0f : 1.0f; }
    bool Plays(const char* sequence) const;
    bool Ended(const char* sequence) const;
    void MoveAt(float speed);
    void SetGravity(float g);
    void SetVelocityX(float vx);
    void SetVelocityY(float vy);
    void Shake(float intensity, float duration);
    qzVec3 CameraCentre() const;
    void RestartTween(qzTween& tween, uint32_t curve, float duration);
    void ApplyRecoilSlide(float dt);
    bool ScanForProjectiles();
    void FireShot();
    void UpdateRun(float dt);
    void UpdateRiderlessRun(float dt);
    void UpdateMountedRun();
    void HoverDrive(float dt, bool horizontal, bool vertical);
    void Rise(float dt, int32_t advances);
    void BreakBlocks();
    void RestoreTimeScale();
    void EnterGroundState(int32_t state);
    void EnterShellState(int32_t state);
    void EnterScriptedState(int32_t state);
    void UpdateGroundState(int32_t state, float t, float dt);
    void UpdateShellState(int32_t state, float t, float dt);
    void UpdateScriptedState(int32_t state, float t, float dt);
    void UpdateShellStrikeLanding(bool spawnSparks);
};
