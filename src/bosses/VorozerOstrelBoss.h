#pragma once
// The reaper boss (VOROZER_OSTREL_BOSS, 124, for every hero but the crowned one): flies back and forth over a
// lightning-lit arena, throws his scythe along curves and teleports after it, swoops at the heroes, raises up
// to three skeletons from the points "skeleton_0" to "_2" and later blows them up. As a round-table guest he
// sits in his eating pose. States: VorozerOstrelBossStates.cpp.
#include <cstdint>

#include "bosses/BossDeathFlash.h"
#include "combat/Knockback.h"
#include "combat/ScreenFlash.h"
#include "enemies/Enemy.h"
#include "objects/SilhouetteComponent.h"
#include "qzTween.h"

class NPCTalkComponent;
class SkeletonEnemy;
class VorozerOstrelScythe;
class qzPhysicsCharacter;

class VorozerOstrelBoss : public Enemy {
public:
    static constexpr uint32_t kObjectType = 124;
    static constexpr uint32_t kSkeletonType = 106;
    static constexpr uint32_t kBankRow = 37, kEatingBankRow = 38;
    static constexpr const char* kIntroLine = "SpQ_BossIntro_01";
    static constexpr const char* kGuestTalkKey = "RoundTableNPC_SRQ";
    static constexpr float kHealth = 20.0f, kTwoPlayerHealth = 32.0f;
    static constexpr float kChallengeHealth = 14.0f, kChallengeTwoPlayerHealth = 28.0f;
    static constexpr uint32_t kChallengeCode = 232;
    static constexpr uint16_t kPalette = 58;
    static constexpr uint32_t kFlags = 0xc01c;
    static constexpr int32_t kMaxSkeletons = 3;
    static constexpr float kFirstCooldown = 12.0f, kSummonCooldown = 8.0f, kDetonateCooldown = 12.0f;
    static constexpr float kCentreTurnRange = 12.8f;
    static constexpr float kCatchRange = 1.6f, kCatchGiveUp = 10.0f;
    static constexpr float kLowHealth = 0.3f;
    static constexpr float kSwoopDistance = 12.0f;
    enum : int32_t {
        kStateEngage = 1,
        kStateFling = 8,
        kStateSeated = 9,
        kStateWaiting = 16,
        kStateIntro = 17,
        kStateHealthBar = 18,
        kStateFightStart = 19,
        kStateDefeated = 20,
        kStateStageClear = 21,
        kStateFlung = 22,
        kStateFallBack = 23,
        kStateHover = 24,
        kStateFly = 25,
        kStateLineUp = 26,
        kStateThrow = 27,
        kStateWaitScythe = 28,
        kStateCatch = 29,
        kStateTeleport = 30,
        kStateSwoop = 31,
        kStateSummon = 32,
        kStateDetonate = 33,
        kStateLastStand = 34,
    };
    static const HitDesc kInitialHit, kContactHit, kSwingHit;

    VorozerOstrelBoss(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position);
    ~VorozerOstrelBoss() override;

    void Update(float dt) override;
    uint32_t GetHitResponse(const HitInfo& hit) override;
    void OnDamaged(HitInfo& hit) override;
    void OnStateEnter() override;
    void OnStateUpdate() override;
    void OnStateExit() override;

    // The summoned skeletons: children of the root of the skeleton type, at most three, in list order.
    int32_t CollectSkeletons(SkeletonEnemy* (&out)[kMaxSkeletons]) const;
    void TurnSkeletonsToward();
    void HaltSkeletons();
    void DismissSkeletons();

    int32_t RequestedState() const { return m_stateMachine.m_requestedState; }
    bool IsRequestPending() const { return m_stateMachine.m_requestPending != 0; }
    float HealthRatio() const { return m_combat.GetHealthRatio(); }

    float m_darkTimer = 0.0f;
    qzTween m_attackSpeedTween;
    qzTween m_attackDropTween;
    bool m_ignoreHits = false;
    BossDeathFlash m_deathFlash;
    qzVec3 m_spawnPosition;  // where it was built
    Knockback m_knockback;
    qzVec3 m_roomCentre;
    bool m_introStarted = false;
    bool m_skipIntro = false;
    VorozerOstrelScythe* m_pScythe = nullptr;
    SilhouetteComponent m_silhouette;
    ScreenFlash m_screenFlash;
    float m_attackCooldown = kFirstCooldown;
    int32_t m_summonCount = 0;
    float m_summonTimer = 0.0f;
    qzVec3 m_targetDirection;
    qzVec3 m_flyDirection;
    int32_t m_throwPattern = 0;
    int32_t m_throwCount = 0;
    qzVec3 m_teleportTarget;
    int32_t m_edgeTurns = 0;
    int32_t m_totalTurns = 0;
    bool m_desperationDone = false;
    bool m_firstThrow = true;

    qzAnimComponent* m_pEatingAnim = nullptr;
    NPCTalkComponent* m_pTalk = nullptr;
    int32_t m_playerType = 0;
    float m_frameDt = 0.0f;
    bool m_lineStarted = false;

    // ---- Helpers of the states ----
    qzPhysicsCharacter* Body() const;
    void SetGravity(float y);
    void SetVelocity(float x, float y);
    qzVec3 Velocity() const;
    bool OnGround() const;
    void Play(const char* sequence, int32_t loops);
    bool Ended() const;
    bool Is(const char* sequence) const;
    void Sound(int32_t id);
    void Request(int32_t state);
    void Arm(const HitDesc& desc);
    void SteerFlight();
    void UpdateIntro(float t);
    void EnterFightStart();
    void EnterFlight();
    void UpdateFlight(float t);
    void UpdateLineUp();
    void UpdateThrow();
    void LaunchScythe();
    void UpdateCatch();
    void UpdateTeleport();
    void UpdateSwoop();
    void UpdateSummon();
    void SummonSkeleton();
    void Detonate();
    void StopScreenFlash();
    void EnterDeath();
    void UpdateDeath(bool dying);
    void SetCollisions(bool on, uint32_t mask);
    float CameraX() const;
    float CameraY() const;
    float CameraWidth() const;
};

// Every lightning area of the stage strikes (on) or calms (off), unless it already does.
void SetLightningStorm(bool on);
// Every lightning area stays dark (or stops staying dark).
void SetLightningAlwaysDark(bool dark);
