#pragma once
// The heavy polar fighter in a versus battle: a dig slash, a pogo down thrust, a charged shoulder dash that climbs
// steps, skids and crashes into walls, and a kick that rolls a snowball along the ground. The digger is the same
// fighter with its own tables; only its wall crash leaves its snowballs rolling.
#include "battle/BattleFighter.h"
#include "combat/HitInfo.h"
#include "combat/Knockback.h"
#include "player/PlayerSpawnSlots.h"
#include "qzCameraShake.h"
#include "qzEntity.h"
#include "qzSoundEmitter.h"
#include "qzStateMachine.h"

class qzAnimComponent;
class qzPhysicsCharacter;

class btPolarOstrel : public BattleFighter {
public:
    static constexpr int32_t kCharacterId = 10;
    static constexpr int32_t kHeroType = 9;
    enum : int32_t {
        kStateDigSlash = kFirstMoveState,  // 74
        kStateDigSlashAir = 75,
        kStateDownThrust = 76,
        kStateThrustLanding = 77,
        kStateDashWindUp = 78,
        kStateDash = 79,
        kStateSkid = 80,
        kStateWallCrash = 81,
        kStateJumpWindUp = 82,
        kStateBlock = 83,  // in the tables; nothing enters it
        kStateKick = 84,
    };
    enum : int32_t { kHitDigSlash, kHitDownThrust, kHitKick, kHitDash, kHitCount };
    static constexpr HitDesc kHits[kHitCount] = {
        {1.0f, 20.0f, qzVec3(0.5f, 1.0f, 0.0f), 3, 5, 1.0f / 12.0f, 1.5f, 0u, nullptr, 0.0f},
        {1.0f, 42.0f, qzVec3(0.0f, -1.0f, 0.0f), 4, 4, 0.0f, 0.5f, 0x42u, nullptr, 0.0f},
        {1.0f, 20.0f, qzVec3(0.7f, 0.9f, 0.0f), 0, 1, 0.0f, 0.5f, 0u, nullptr, 0.0f},
        {1.0f, 42.0f, qzVec3(0.2f, 0.9f, 0.0f), 3, 5, 0.25f, 1.5f, 0u, nullptr, 0.0f},
    };
    static constexpr float kChargeTime = 0.4f;
    static constexpr int32_t kGlowEffect = 22;
    static constexpr float kJumpWindUp = 0.1f, kDashWindUp = 0.16666667f;
    static constexpr float kDashSpeed = 25.0f, kStepUp = 25.0f, kStepHeight = 1.6f, kStepReach = 0.8f;
    static constexpr uint32_t kStepMask = 0x8287u;
    static constexpr float kKickCooldown = 0.5f;
    static constexpr float kNormalGravity = -96.0f;
    static constexpr int32_t kMaxSnowballs = 3;
    static constexpr int32_t kSoundJump = 198, kSoundLand = 193, kSoundDash = 341, kSoundKick = 340,
                             kSoundBounce = 310, kSoundThrust = 109, kSoundSlash = 312;

    btPolarOstrel(tqEnv* env, qzSpawnPoint* point, const char* bank, const BattleFighterDesc& desc, int32_t slot,
                  const qzVec3& position, const qzVec3& size, int32_t paletteId, const char* className = "btPolarOstrel");
    ~btPolarOstrel() override;

    bool QueryEnabled() override { return true; }
    void UpdateControl(float dt) override;
    bool TryChargeAttack(float holdTime) override;
    void StartSpecialMove(int32_t kind) override;
    void OnAttackLanded(CombatCore* victim, uint32_t responseFlags) override;
    void OnStateEnter() override;
    void OnStateUpdate() override;
    void OnStateExit() override;

    // A wall met while dashing: up a step the fighter fits over, else a crash.
    void StepUpOrCrash();
    bool Facing(const qzEntity* other) const;
    float FacingSign() const { return IsFacingLeft() ? -1.0f : 1.0f; }
    // The crash sets the fighter's rolling snowballs off; the digger's leaves them.
    virtual bool CrashExplodesSnowballs() const { return true; }

    uint8_t m_jumpReady = 0;
    qzVec3 m_windUpSpriteOffset;
    qzCameraShake m_shaker;
    float m_bounceUp = 37.0f;
    uint8_t m_slashWindow = 0;
    uint8_t m_dashActive = 0;
    uint8_t m_skidJump = 0;
    uint8_t m_skidFromGround = 0;
    float m_kickCooldown = 0.0f;
    PlayerSpawnSlots m_spawnSlots;
    Knockback m_ownKnockback;

private:
    static bool IsOwnState(int32_t state) { return state >= kStateDigSlash && state <= kStateKick; }
    void UpdateSlash(float dt);
    void Kick();
    void RunOrIdleAfterSkid();
    void ShakeSprite(float dt);
    bool TurnHeld() const;
};

class btDigger : public btPolarOstrel {
public:
    static constexpr int32_t kCharacterId = 15;
    btDigger(tqEnv* env, qzSpawnPoint* point, const char* bank, const BattleFighterDesc& desc, int32_t slot,
             const qzVec3& position, const qzVec3& size, int32_t paletteId)
        : btPolarOstrel(env, point, bank, desc, slot, position, size, paletteId, "btDigger") {}
    bool CrashExplodesSnowballs() const override { return false; }
};

// The polar fighter's snowball: it rolls along the ground, reverses off its first wall and bursts on the second
// or out of view; a polar fighter dashing into it takes it over and pushes it, a slash launches it.
class btPolarOstrelSnowball : public qzEntity, public CombatListener, public StateListener {
public:
    enum : int32_t { kStateRolling = 0, kStatePushed = 1, kStateLaunched = 2, kStateExplode = 3 };
    static constexpr const char* kBank = "battle/btPolarOstrelSnowball.anb";
    static constexpr uint32_t kBodyMask = 0x82c7u, kSpawnTestMask = 0x8285u;
    static constexpr float kGravity = -64.0f, kHalfSize = 0.6f;
    static constexpr float kPushAhead = 4.4f, kReleaseAhead = 5.2f, kReleaseSpeed = 25.0f;
    static constexpr HitDesc kHit = {1.0f, 20.0f, qzVec3(1.0f, 0.1f, 0.0f), 0, 2, 0.25f, 0.5f, 0u, nullptr, 0.0f};
    static constexpr int32_t kSoundExplode = 344;

    btPolarOstrelSnowball(qzEnv* env, const qzVec3& position, const qzVec3& velocity, float fallbackX);

    void Update(float dt) override;
    uint32_t GetHitResponse(const HitInfo& hit) override;
    void OnDamaged(HitInfo& hit) override { OnKilled(hit); }
    void OnKilled(HitInfo& hit) override;
    void OnAttackLanded(CombatCore* victim, uint32_t response) override;
    void OnStateEnter() override;
    void OnStateUpdate() override;
    void OnStateExit() override {}

    void TakeOver(btPolarOstrel* fighter, bool bySlash);
    // A foreign polar fighter touching it: dashing and facing it takes it over, anything else bursts it.
    void MeetForeignPolar(btPolarOstrel* polar);
    void Explode() { m_stateMachine.RequestState(kStateExplode); }
    int32_t GetState() const { return m_stateMachine.m_state; }
    btPolarOstrel* Owner() const;
    qzPhysicsCharacter* GetBody() const { return m_pPhysics; }

    qzAnimComponent* m_pAnim = nullptr;
    qzPhysicsCharacter* m_pPhysics = nullptr;
    qzStateMachine m_stateMachine;
    qzSoundEmitter m_sound;
    CombatCore m_combat;
    qzEntityRef m_owner;
    qzVec3 m_spawnPos;
    float m_overlapTimer = 0.2f;
    int32_t m_wallHits = 0;
    int32_t m_takeOverCooldown = 2;
    uint8_t m_launchForward = 0;
    float m_rollX = 0.0f;

private:
    void SetBodyVelocity(const qzVec3& v);
    qzVec3 BodyVelocity() const;
};
