#pragma once
// The reaper fought by the crowned hero (built for type 124, retyped 194 so that code testing for the armoured
// hero fought as a boss treats it alike). It fights with the reaper hero's own moves: run, skid, jump, wall climb
// and kick, spin, ground and air slash, and the dash slash onto a target its search finds each frame. An AI
// presses virtual buttons every frame; the states say through m_actionFlags which presses they accept.
#include <cstdint>

#include "bosses/BossDeathFlash.h"
#include "combat/Knockback.h"
#include "enemies/Enemy.h"
#include "objects/SilhouetteComponent.h"
#include "stage/SlotTableComponent.h"
#include "qzBox.h"
#include "qzTween.h"

class PaletteAnimComponent;
class qzPhysicsCharacter;

class VorozerOstrelRivalBoss : public Enemy {
public:
    static constexpr uint32_t kBuiltType = 124, kObjectType = 194;
    static constexpr uint32_t kBankRow = 42;
    static constexpr float kHealth = 12.0f, kTwoPlayerHealth = 24.0f;
    static constexpr uint16_t kPalette = 391;
    static constexpr uint32_t kFlags = 0xc01c;
    static constexpr int32_t kUnblockedHitType = 15;
    static constexpr float kRunSpeed = 11.5f, kGravity = -96.0f;
    static constexpr const char* kIntroLine = "SpQ_BossIntro_01";
    static constexpr const char* kOutroLine = "SpQ_BossOutro_01";
    enum : int32_t {
        kStateStand = 1,
        kStateDying = 4,
        kStateWaiting = 16,
        kStateIntro = 17,
        kStateHealthBar = 21,
        kStateFightStart = 22,
        kStateJump = 23,
        kStateJumpHeld = 24,
        kStateFall = 25,
        kStateRun = 26,
        kStateSkid = 27,
        kStateWallClimb = 28,
        kStateSpin = 29,
        kStateSlash = 30,
        kStateAirSlash = 31,
        kStateDashSlash = 32,
        kStateDashLand = 34,
        kStateHit = 41,
        kStateDefeated = 42,
        kStateOutro = 43,
        kStateStageComplete = 45,
    };
    // Bits of m_actionFlags the boss reads.
    enum : uint32_t {
        kMayRun = 0x1,
        kMaySkid = 0x2,
        kFallWhenSinking = 0x4,
        kMayJump = 0x8,
        kMayAttack = 0x10,
        kRunWhileAway = 0x8000,
        kAirControl = 0x10000,
        kVariableJump = 0x20000,
        kNoAirTurn = 0x80000,
        kMayClimb = 0x80000000u,
    };
    static const HitDesc kInitialHit, kContactHit, kWallHit, kSlashHit, kDashHit, kDashProbeHit;

    VorozerOstrelRivalBoss(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position);
    ~VorozerOstrelRivalBoss() override;

    void Update(float dt) override;
    uint32_t GetHitResponse(const HitInfo& hit) override;
    void AdjustDamage(HitInfo& hit) override;
    void OnDamaged(HitInfo& hit) override;
    void OnAttackLanded(CombatCore* victim, uint32_t response) override;
    void OnStateEnter() override;
    void OnStateUpdate() override;
    void OnStateExit() override;

    // ---- Helpers of the states and the AI ----
    void FaceAction();
    bool IsDashTargetAbove() const;
    void ApplyAirControl(float dt);
    void Land();
    void CheckRoomExit();
    void SpawnDeathCloak();
    void PlayAirAnim(int32_t index);

    // ---- The dash-slash target search ----
    void FindDashTarget();

    // ---- The AI ----
    void ChooseAction();
    void UpdateAI();
    void ChooseTargetPoint();
    void UpdateMovementInput();
    void UpdateRunInput();
    void UpdateAttackInput();
    bool FindHazardAhead(uint32_t& type);
    bool IsExplosionAhead();

    qzPhysicsCharacter* Body() const;
    bool OnGround() const { return m_pBody && m_pBody->IsGrounded(); }
    int32_t RequestedState() const { return m_stateMachine.m_requestedState; }
    bool IsRequestPending() const { return m_stateMachine.m_requestPending != 0; }
    void Request(int32_t state) {
        if (GetState() != state) RequestState(state);
    }

    qzVec3 m_targetPoint;
    bool m_hasDashTarget = false;
    float m_introMark = 0.0f;
    bool m_atTarget = true;
    qzVec3 m_forcedTarget;
    bool m_useForcedTarget = false;
    // Two slot tables of the hero's moveset, kept with the sprite and the core; nothing in the boss reads them.
    SlotTableComponent m_animSlots, m_combatSlots;
    PaletteAnimComponent* m_pPaletteAnim = nullptr;  // owned by the entity's components
    uint32_t m_actionFlags = 0;
    bool m_fightActive = false;
    bool m_skipIntro = false;
    bool m_ignoreHits = false;
    BossDeathFlash m_deathFlash;
    qzVec3 m_spawnPosition;
    Knockback m_knockback;
    qzBox m_roomBox;
    SilhouetteComponent m_silhouette;
    float m_flickerTime = 0.0f, m_flickerStep = 0.0f;
    int32_t m_wallClimbs = 0;
    qzVec3 m_wallKick;  // x: push speed; z: non-zero holds the push from decaying
    qzTween m_moveTween;
    ExternalVelocity m_externalVelocity;
    qzVec3 m_dashTarget;
    float m_dashTargetY = 0.0f;
    bool m_holdJump = false;
    bool m_dialogueStarted = false;
    bool m_outroActive = false, m_exitOpen = false, m_wallBroken = false;
    // Set while the body falls in the air and cleared on landing or a ceiling stop; no other code reads it.
    bool m_falling = false;

    float m_climbTime = 0.0f;
    bool m_climbing = false;
    float m_spinBoost = 0.0f;
    qzVec3 m_dashDir;
    float m_jumpHoldTime = 0.0f;
    bool m_fanfarePlayed = false;

    qzVec3 m_playerSample;
    float m_sampleTimer = 0.0f;
    bool m_wandering = false;
    bool m_wanderStarted = false;
    float m_wanderX = 0.0f;
    float m_wanderTimer = 0.0f;
    float m_repickTimer = 0.0f;
    float m_attackCooldown = 0.0f;
    float m_turnDelay = 0.0f;
    float m_hazardHoldTime = 0.0f;
    float m_frameDt = 0.0f;
    // The attack id of the last search's probe: each search takes a fresh one.
    uint32_t m_lastProbeId = 0;

private:
    void SetGravity(float y);
    void SetVelocityX(float x);
    void SetVelocityY(float y);
    qzVec3 Velocity() const;
    void Play(const char* sequence, int32_t loops, float rate = 1.0f, bool restart = false);
    bool Ended() const;
    bool Is(const char* sequence) const;
    void Sound(int32_t id);
    void Arm(const HitDesc& desc);
    void SetCollisions(bool on);
    float RoomLeft() const { return m_roomBox.m_centre.x - m_roomBox.m_halfExtents.x; }
    float RoomRight() const { return m_roomBox.m_centre.x + m_roomBox.m_halfExtents.x; }
    bool Touching(uint8_t bits) const { return m_pBody && (m_pBody->m_touchingFlags & bits) != 0; }
    void EnterJump();
    void EnterFightStart();
    void EnterDeath();
    void UpdateIntro(float t);
    void UpdateWallClimb(float t);
    void UpdateSpin();
    void UpdateSlash(int32_t state, float t);
    void UpdateDashSlash(float t);
    void UpdateDefeated(bool dying, float t);
    void SpawnWallKickSpark();
};

// Moves the horizontal speed of the enemy's body toward 0 by amount, never past it.
void DecelerateX(Enemy& enemy, float amount);
