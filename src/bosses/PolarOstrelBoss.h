#pragma once
// The polar boss (POLAR_OSTREL_BOSS, 129): a heavy fighter with a big spade on an arena floor covered by a row of
// snow blocks 1.6 wide. He kicks snowballs, charges, slashes blocks out of the floor, blocks blows from above,
// stomps ice down into the holes and dives from above the view; the reaper and the crowned hero meet his hard
// variant, which also drops stone pillars. As a round-table guest he drops into the room and makes his blocks on
// landing. States: PolarOstrelBossStates.cpp.
#include <cstdint>

#include "bosses/BossDeathFlash.h"
#include "combat/Knockback.h"
#include "enemies/Enemy.h"
#include "objects/SilhouetteComponent.h"
#include "qzBox.h"
#include "qzCameraShake.h"

class NPCTalkComponent;
class PolarPillar;
class PolarSnowFall;
class qzPhysicsCharacter;

class PolarOstrelBoss : public Enemy {
public:
    static constexpr uint32_t kObjectType = 129;
    static constexpr uint32_t kBankRow = 45, kEatingBankRow = 46;
    static constexpr const char* kIntroLine = "PoQ_BossIntro_01";
    static constexpr const char* kGuestTalkKey = "RoundTableNPC_POQ";
    static constexpr const char* kGuestLayer = "collision_hard3";
    static constexpr float kHealth = 20.0f, kTwoPlayerHealth = 30.0f;
    static constexpr float kGravity = -64.0f;
    static constexpr uint16_t kPalette = 59;
    static constexpr uint32_t kFlags = 0xc01c;
    static constexpr uint32_t kCategory = 0x10, kMask = 0x82c1, kDiveMask = 0x82c7;
    static constexpr int32_t kSlots = 38, kPillarSlots = 6;
    static constexpr int32_t kBlocks = 26, kHardBlocks = 38;
    static constexpr float kBlockSize = 1.6f;
    enum : int32_t {
        kStateDecide = 1,
        kStateEntrance = 6,
        kStateFling = 8,
        kStateSeated = 9,
        kStateWaiting = 16,
        kStateIntro = 17,
        kStateMusic = 18,
        kStateFightStart = 19,
        kStateWalk = 20,
        kStateDigSlash = 21,
        kStateBlock = 22,
        kStateDeflect = 23,
        kStateCharge = 24,
        kStatePillarRecoil = 25,
        kStateScoopSwing = 26,
        kStateStomp = 27,
        kStateKick = 28,
        kStateTremble = 29,
        kStateJump = 30,
        kStateDive = 31,
        kStateDiveLanding = 32,
        kStateDown = 33,
        kStateEnd = 34,
        kStateFlung = 35,
        kStateFlungFall = 36,
    };
    static const HitDesc kContactHit, kBasicHit, kSlashHit, kDeflectHit, kStompHit;

    // The live boss, or null; his props read it.
    static PolarOstrelBoss* s_instance;
    static bool IsHardVariant() { return s_instance && s_instance->m_hardVariant; }

    PolarOstrelBoss(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position);
    ~PolarOstrelBoss() override;

    void Update(float dt) override;
    uint32_t GetHitResponse(const HitInfo& hit) override;
    void OnDamaged(HitInfo& hit) override;
    void OnBlocked(HitInfo& hit) override;
    void OnContactBegin(const qzContactInfo& info) override;
    void OnStateEnter() override;
    void OnStateUpdate() override;
    void OnStateExit() override;

    // ---- The arena ----
    bool CanBlockPlayerAbove();
    int32_t BlockIndex(float x) const;
    // Intact blocks in three slots from x's slot along his facing; only slots 1 to 37 count.
    int32_t CountIntactBlocksAhead(float x) const;
    bool DigSnowBlocks(float x, int32_t count, bool spawnIce);
    int32_t CountIntactBlocks() const;
    void SpawnSnowBlocks(int32_t start, int32_t count);
    void SpawnPillar(int32_t slot, const qzVec3& position, int32_t kind, int32_t column);
    // The refill of a stomp: passes over the active range until more than limit blocks count, or a pass adds none.
    void RefillSnow(int32_t limit);
    void DropPillars();
    int32_t StandingPillars() const { return m_pillarCount; }
    PolarSnowFall* Block(int32_t slot) const { return slot >= 0 && slot < kSlots ? m_snowBlocks[slot] : nullptr; }
    PolarPillar* Pillar(int32_t slot) const { return slot >= 0 && slot < kPillarSlots ? m_pillars[slot] : nullptr; }
    // A pillar being torn down leaves his slots and the blocks it stood on.
    void ForgetPillar(PolarPillar* pillar);
    float ArenaLeft() const { return m_arenaBox.m_centre.x - m_arenaBox.m_halfExtents.x; }
    float ArenaRight() const { return m_arenaBox.m_centre.x + m_arenaBox.m_halfExtents.x; }
    float ArenaTop() const { return m_arenaBox.m_centre.y + m_arenaBox.m_halfExtents.y; }
    float ArenaBottom() const { return m_arenaBox.m_centre.y - m_arenaBox.m_halfExtents.y; }
    float HealthRatio() const;
    int32_t RequestedState() const { return m_stateMachine.m_requestedState; }

    // ---- Members ----
    qzBox m_arenaBox;
    float m_healthThreshold = 0.7f;
    int32_t m_collisionLayer = -1;
    bool m_hitPillar = false;
    int32_t m_jumpCount = 0;
    bool m_entranceDrop = true;
    bool m_chargeAllowed = false;
    int32_t m_walkDecisions = 0;
    float m_stompTimer = 0.0f;
    bool m_swingLaunched = false;
    float m_slashTimer = 0.0f;
    qzVec3 m_savedOffset;
    qzCameraShake m_spriteShake;
    bool m_chargePending = false;
    bool m_phaseTwo = false;
    bool m_quickFirstKick = true;
    bool m_firstHitPending = true;
    int32_t m_attackCount = 0;
    float m_blockTimer = 0.0f;
    PolarSnowFall* m_snowBlocks[kSlots] = {};
    int32_t m_snowStart = 0, m_snowCount = 0;
    bool m_ignoreHits = false;
    bool m_skipIntro = false, m_introStarted = false, m_lineStarted = false;
    int32_t m_combo = 0;
    qzVec3 m_snowOrigin;
    qzVec3 m_spawnPosition;
    qzVec3 m_arenaCentre;
    int32_t m_pillarCount = 0;
    PolarPillar* m_pillars[kPillarSlots] = {};
    int32_t m_stompCount = 0;
    float m_stompTargetX = 0.0f;
    float m_lowHealthThreshold = 0.3f;
    bool m_refillPending = false, m_walkStomped = false;
    int32_t m_blockedCount = 0;
    int32_t m_prevPrevState = 0;
    bool m_hardVariant = false;
    int32_t m_playerType = 0;
    float m_frameDt = 0.0f;

    qzAnimComponent* m_pEatingAnim = nullptr;
    NPCTalkComponent* m_pTalk = nullptr;
    Knockback m_knockback;
    BossDeathFlash m_deathFlash;
    SilhouetteComponent m_silhouette;

    // ---- Helpers of the states ----
    qzPhysicsCharacter* Body() const;
    void SetGravity(float y);
    void SetAccelerationX(float x);
    void SetVelocity(float x, float y);
    qzVec3 Velocity() const;
    bool OnGround() const;
    void Play(const char* sequence, int32_t loops = -1, float speed = 1.0f, bool restart = false);
    bool Played() const;
    bool FrameEntered(int32_t frame) const;
    void Sound(int32_t id);
    void Shake(float intensity, float duration);
    void Request(int32_t state);
    void Arm(const HitDesc& desc);
    float Facing() const { return ApplyFacing(1.0f); }
    void Decide(float t);
    void UpdateWalk(float t);
    void UpdateBlock(float t);
    bool DigSlashTrigger();
    void EnterCharge();
    void EnterFightStart();
    void EnterDeath();
    void EnterDive();
    void LaunchSwing();
    void StompImpact();
    void UpdateIntro(float t);
    void BurstChildSnowballs();
    void SetGuestLayer(uint32_t category);
};
