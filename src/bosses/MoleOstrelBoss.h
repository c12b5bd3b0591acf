#pragma once
// The digging boss (MOLE_OSTREL_BOSS, 79): an armoured digger that slides across its arena, bursts through the
// walls, ceiling and floor, dives into the floor behind decoy dig piles, spits a lava column with rock volleys and
// drops dirt blocks from the ceiling that it then punches across the floor. The reaper and the crowned hero meet
// an arena variant (slime floors, goo blocks, goo drips, harder hits); with a round-table encounter in the stage it
// sits as an eating guest instead. Its states: MoleOstrelBoss.cpp (class and fight flow) and
// MoleOstrelBossAttacks.cpp (slide, wall passes, dive, floor reveal, lava shot, block drop).
#include <cstdint>

#include "bosses/BossDeathFlash.h"
#include "combat/Knockback.h"
#include "enemies/Enemy.h"
#include "objects/SilhouetteComponent.h"
#include "qzTween.h"

class EndlessSpawner;
class LavaShot;
class NPCTalkComponent;
class SlimeFloor;
class qzPhysicsCharacter;

class MoleOstrelBoss : public Enemy {
public:
    static constexpr uint32_t kObjectType = 79;
    static constexpr uint32_t kBankRow = 54, kEatingBankRow = 55;
    static constexpr const char* kBank = "enemies/moleOstrel.anb";
    static constexpr const char* kEatingBank = "enemies/moleOstrelEating.anb";
    static constexpr const char* kSlideSparkBank = "enemies/moleOstrelSlideSpark.anb";
    static constexpr const char* kWallBurstBank = "effects/dirtExplosion.anb";
    static constexpr const char* kRubbleBank = "effects/diveRubble.anb";
    static constexpr const char* kTrollMoleBank = "enemies/trollMole.anb";
    static constexpr const char* kIntroLine = "MQ_BossIntro_01";
    static constexpr const char* kHiddenLayer = "PF_HIDDEN";
    static constexpr float kHealth = 20.0f, kTwoPlayerHealth = 40.0f;
    static constexpr float kGravity = -64.0f;
    static constexpr uint16_t kPalette = 42, kGooPalette = 461;
    static constexpr uint32_t kFlags = 0xc01c;
    static constexpr uint32_t kCategory = 0x10, kMask = 0x82c5;
    static constexpr float kRoomInset = 1.6f;   // the arena walls and the drop span stand this far inside the room
    static constexpr float kPlayBoxInset = 1.84f;
    static constexpr int32_t kDrips = 4, kSlimeFloors = 8, kTrollMoles = 10, kCarrierMole = 4;
    static constexpr uint32_t kRockType = 180;  // a flaming rock of the lava shot, the one thing that hurts it there
    static constexpr int32_t kMusic = 38;
    static constexpr int32_t kGooBlockKind = 15;  // the arena variant's blocks
    enum : int32_t {
        kStateIdle = 1,
        kStateDefeat = 4,
        kStateJumpRequest = 6,
        kStateTableEnd = 7,
        kStateFlingRequest = 8,
        kStateStandingGuest = 9,
        kStateOffScreen = 16,
        kStateIntroLine = 17,
        kStateIntroJump = 18,
        kStateIntroLanding = 19,
        kStateIntroRoar = 20,
        kStateFightStart = 21,
        kStateSlide = 22,
        kStatePass = 23,
        kStatePassEnd = 24,
        kStateDiveRise = 25,
        kStateDiveFall = 26,
        kStateDiveLand = 27,
        kStateDiveWiggle = 28,
        kStateUnder = 29,
        kStateRevealPiles = 30,
        kStateRevealUp = 31,
        kStateRevealLand = 32,
        kStateLavaIntro = 33,
        kStateLava = 34,
        kStateDropJump = 35,
        kStateDrop = 36,
        kStatePunch = 37,
        kStatePunchPause = 38,
        kStateReemerge = 39,
        kStateDefeatLanded = 40,
        kStateStageEnd = 41,
        kStateFlung = 42,
        kStateFlungFall = 43,
    };
    // Block-drop patterns (m_dropKind).
    enum : int32_t { kDropPair = 1, kDropColumns = 2, kDropRain = 3, kDropGapColumns = 4 };
    static const HitDesc kMoleHitInit, kMoleHit, kMoleHitHeavy;

    // The live boss, or null; its props read it.
    static MoleOstrelBoss* s_pInstance;

    MoleOstrelBoss(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position);
    ~MoleOstrelBoss() override;

    uint32_t GetHitResponse(const HitInfo& hit) override;
    void OnDamaged(HitInfo& hit) override;
    void OnStateEnter() override;
    void OnStateUpdate() override;
    void OnStateExit() override;

    // The dirt burst where the boss meets the arena's edge; warningOnly loops the ceiling or floor warning.
    void ShowWallImpact(bool warningOnly);
    // A block of the rain (flag 1), built only strictly inside the room's inner span; null outside.
    qzEntity* SpawnDropBlock(const qzVec3& position, bool withLanding);
    void SetGooMode(bool on);
    bool IsOnSlimeFloor() const;
    // A lava drop splashed at x (the caller tests s_pInstance first).
    static void OnDripSplash(float x);
    EndlessSpawner* DripSpawner(int32_t i) const;

    // The play box of the lethal-hit rule: the view about the room centre, narrowed by kPlayBoxInset at the sides.
    bool IsWhollyOffPlayBox() const;
    // The arena's room at the boss (its camera room).
    qzBox Room() const;
    // The camera's view size (width, height).
    qzVec3 ViewSize() const;
    bool IsRoundTableLook() const { return IsFrozen(); }
    int32_t RequestedState() const { return m_stateMachine.m_requestedState; }

    // ---- Members (see the states for their roles) ----
    bool m_passFacingLeft = false;
    float m_passDelay = 0.0f;
    int32_t m_slimeSet = 0;
    bool m_rainDone = false;
    int32_t m_passesSinceLava = 0;
    bool m_slideStopLanding = false;
    bool m_altTuning = false;
    bool m_arenaVariant = false;
    bool m_gooMode = false;
    int32_t m_dropRounds = 0;
    int32_t m_dropHits = 0;
    bool m_skipIntro = false;
    struct TrollMole {
        qzAnimComponent* anim = nullptr;
        qzTween tween;
        qzVec3 from, to;
    };
    TrollMole* m_pTrollMoles = nullptr;  // kTrollMoles of them once called
    int32_t m_attackIndex = 0;
    int32_t m_attackOrder[4] = {};
    float m_slideStopTimer = 0.0f;
    bool m_pinch = false;
    bool m_afterReemerge = false;
    int32_t m_passCount = 0, m_passLimit = 0;
    float m_dropTimer = 0.0f;
    int32_t m_dropCount = 0;
    int32_t m_punchCount = 0;
    int32_t m_dropKind = 0;
    LavaShot* m_pLavaShot = nullptr;
    qzVec3 m_revealPoint;
    bool m_quickReveal = false;
    int32_t m_sparkCount = 0;
    float m_sparkTimer = 0.0f, m_hopTimer = 0.0f;
    qzAnimComponent* m_pSlideSparkAnim = nullptr;
    qzAnimComponent* m_pWallBurstAnim = nullptr;
    qzAnimComponent* m_pRubbleAnim = nullptr;
    qzAnimComponent* m_pEatingAnim = nullptr;
    NPCTalkComponent* m_pTalk = nullptr;  // owned as a component once it stands as a round-table guest
    bool m_wallBurstShown = false;
    bool m_bounced = false;
    qzVec3 m_hiddenLayerPos;
    qzTween m_moveTween;
    qzVec3 m_moveFrom, m_moveTo;
    bool m_defeated = false;
    BossDeathFlash m_deathFlash;
    qzVec3 m_homePosition;
    Knockback m_knockback;
    qzVec3 m_roomCentre;
    bool m_introStarted = false;
    bool m_lineStarted = false;
    float m_volleyTimer = 0.0f;
    qzEntityRef m_dripSpawners[kDrips];  // root children, culled with their room
    int32_t m_dripsPlaced = 0;
    float m_dripTimer = 0.0f;
    bool m_molesReturning = false, m_molesCalled = false;
    float m_carryDelay = 0.0f;
    bool m_carried = false;
    SilhouetteComponent m_silhouette;
    int32_t m_volleyCount = 0;
    int32_t m_passRounds = 0;
    SlimeFloor* m_slimeFloors[kSlimeFloors] = {};
    bool m_celebrate = true;  // a stage boss's defeat always ends in the heroes' victory poses

    // ---- Helpers of the states ----
    qzPhysicsCharacter* Body() const;
    void SetGravity(float g);
    void SetVelocity(float x, float y);
    qzVec3 Velocity() const;
    bool OnGround() const;
    void Play(const char* sequence, int32_t loops, bool restart = false);
    bool AnimFinished() const;
    void Sound(int32_t id);
    void Shake(float intensity, float duration);
    // The common attack reset of every state entry.
    void ResetAttack();
    // kMoleHit again (damage 1.0) or the arena variant's heavy hit, with the boss as the source.
    void SetHit(const HitDesc& desc);
    // The tweened move of the wall passes, the dive and the reveal.
    void StartMove(uint32_t curve, float duration, const qzVec3& to);
    void StepMove(bool advance = true);
    void ShowEffect(qzAnimComponent* anim, bool shown);
    void ShowEffectAt(qzAnimComponent* anim, const qzVec3& at, const char* sequence, int32_t loops);
    void BreakDroppedBlocks();
    void PlaceHiddenLayer();
    void BeginFight();
    void UpdateTrollMoles();
    void CallTrollMoles();

    // MoleOstrelBossAttacks.cpp
    void EnterSlide();
    void UpdateSlide();
    void EnterPass();
    void UpdatePass();
    void UpdatePassEnd();
    void UpdateReemerge();
    void EnterDive(int32_t state);
    void UpdateDive(int32_t state);
    void EnterReveal(int32_t state);
    void UpdateReveal(int32_t state);
    void EnterLava(int32_t state);
    void UpdateLava(int32_t state);
    void ThrowVolley();
    void EnterDrop(int32_t state);
    void UpdateDrop(int32_t state);
    void RunDropSequencer();
    qzEntity* DropBlock(const qzVec3& at, int32_t size);
    void DropColumn(float x, float lowest, int32_t count, int32_t size);
    void DropRain();
    void DropGapColumns();
    float RoomTop() const;
    float Facing() const { return ApplyFacing(1.0f); }
};
