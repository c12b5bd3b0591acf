#pragma once
// The treasure boss (TREASURE_OSTREL_BOSS, 109), fought under water: it fires its anchor on a chain and has
// itself pulled along it or reels it back, dashes trailing air bubbles, slams the floor to raise coin waves,
// shoots diamonds in bubbles and tosses a chest that whirls heroes in. With the reaper or the crowned hero its
// slam drains and refills the arena's water, and drained it fights on foot (run, jump, slams, coin volleys).
// With a round-table encounter in the stage it sits as an eating guest. States: TreasureOstrelBoss.cpp (class,
// opening, decision, dashes, defeat, round table) and TreasureOstrelBossAttacks.cpp (the attacks).
#include <cstdint>

#include "bosses/BossDeathFlash.h"
#include "combat/Knockback.h"
#include "enemies/Enemy.h"
#include "objects/SilhouetteComponent.h"
#include "qzTween.h"

class BubbleEmitter;
class LayerMoveComponent;
class NPCTalkComponent;
class TreasureAnchor;
class VortexChest;

class TreasureOstrelBoss : public Enemy {
public:
    static constexpr uint32_t kObjectType = 109;
    static constexpr uint32_t kBankRow = 62, kEatingBankRow = 63;
    static constexpr const char* kBank = "enemies/treasureOstrel.anb";
    static constexpr const char* kEatingBank = "enemies/treasureOstrelEating.anb";
    static constexpr const char* kIntroLine = "TrQ_BossIntro_01";
    static constexpr const char* kHiddenLayer = "PF_HIDDEN";
    static constexpr float kHealth = 20.0f, kTwoPlayerHealth = 40.0f;
    static constexpr float kGravity = -64.0f;
    static constexpr float kHiddenLayerLow = -6.4f, kHiddenLayerSpeed = 20.0f;
    static constexpr float kDrainDrop = -19.2f, kWaterSpeed = 15.0f;
    static constexpr float kChestCooldown = 18.0f, kChestHealthRatio = 0.4f;
    static constexpr uint16_t kPalette = 52;
    static constexpr uint32_t kFlags = 0xc01c;
    static constexpr uint32_t kCategory = 0x10, kMask = 0x82c5;
    static constexpr int32_t kMusic = 57;
    enum : int32_t {
        kStateDecide = 1,
        kStateDefeat = 4,
        kStateTableIdle = 5,
        kStateClimbOpening = 6,
        kStateTableEnd = 7,
        kStateFlingRequest = 8,
        kStateTalk = 9,
        kStateDialogueFreeze = 14,
        kStateWalkIn = 16,
        kStateIntro = 17,
        kStateMusic = 19,
        kStateFightStart = 20,
        kStateOpeningUp = 21,
        kStateOpeningDown = 23,
        kStateDash = 24,
        kStateDashToPlayer = 25,
        kStateDashToEdge = 26,
        kStateSink = 27,
        kStateLand = 28,
        kStateDefeatLanding = 29,
        kStateVictoryWait = 30,
        kStateStageEnd = 31,
        kStateShotForward = 32,
        kStateShotUp = 33,
        kStateShotDown = 34,
        kStateSlam = 35,
        kStateDiamonds = 36,
        kStateChestToss = 37,
        kStateChestDiamonds = 38,
        kStateChestWait = 39,
        kStateRun = 41,
        kStateSkid = 42,
        kStateJump = 43,
        kStateFall = 44,
        kStateJumpSlam = 45,
        kStateCoinVolley = 46,
        kStateAirShot = 47,
        kStateFlight = 48,
        kStateTableFall = 49,
    };
    enum : int32_t { kWaterUp = 0, kWaterDrained = 1 };
    enum : int32_t { kJumpNone = 0, kJumpThenShoot = 5, kJumpAcross = 6 };
    static const HitDesc kTreasureHitInit, kTreasureHit;

    TreasureOstrelBoss(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position);
    ~TreasureOstrelBoss() override;

    uint32_t GetHitResponse(const HitInfo& hit) override;
    void OnDamaged(HitInfo& hit) override;
    void OnStateEnter() override;
    void OnStateUpdate() override;
    void OnStateExit() override;

    // Marks at most eight diamond bubbles of the stage dead.
    void KillDiamondBubbles();
    // Arena variant only: 0 raises the water, 1 drains it; other modes are only stored.
    void SetWaterMode(int32_t mode);
    // The next step of the drained arena's attack cycle.
    void NextDrainedAttack();
    bool IsRoundTableLook() const { return IsFrozen(); }
    TreasureAnchor* Anchor() const { return m_pAnchor; }
    VortexChest* Chest() const;

    // ---- Members (see the states for their roles) ----
    Knockback m_knockback;
    qzTween m_moveTween;
    qzTween m_jumpTween;
    int32_t m_movesBeforeAttack = 2;
    int32_t m_attacksBeforeSlam = 2;
    int32_t m_attackRotation = 0;
    bool m_longPause = false;
    bool m_pullBoss = true;
    BossDeathFlash m_deathFlash;
    bool m_introStarted = false;
    bool m_lineStarted = false;
    bool m_skipIntro = false;
    qzVec3 m_hiddenLayerPos;
    qzVec3 m_moveFrom, m_moveTo;
    float m_chestCooldown = 0.0f;
    float m_bubbleTimer = 0.0f;
    bool m_wasHit = false;
    int32_t m_shotsLeft = 0;
    TreasureAnchor* m_pAnchor = nullptr;  // root children; the boss kills them when it leaves their states
    qzEntityRef m_chest;  // removes itself after its whirl or when smashed
    SilhouetteComponent m_silhouette;
    BubbleEmitter* m_pBubbleEmitter = nullptr;
    bool m_arenaVariant = false;
    int32_t m_waterMode = kWaterUp;
    LayerMoveComponent* m_pWaterMover = nullptr;
    int32_t m_jumpKind = kJumpNone;
    int32_t m_drainedPatternIndex = 0;
    int32_t m_slamBounces = 0;
    bool m_slamImpact = false;
    bool m_jumpHovered = false;
    bool m_shotDone = false;    // the anchor shot's anim has run: the anchor is watched
    bool m_decided = false;     // the anchor shot has pulled or reeled
    bool m_airShot = false;     // the forward shot was fired in the air
    float m_pullTime = -1.0f;   // seconds the boss has been pulled along the chain; negative before
    qzAnimComponent* m_pEatingAnim = nullptr;
    NPCTalkComponent* m_pTalk = nullptr;
    bool m_celebrate = true;  // a stage boss's defeat always ends in the heroes' victory poses

    // ---- Helpers of the states ----
    void SetGravity(float g);
    void SetVelocity(float x, float y);
    void SetVelocityY(float y);
    qzVec3 Velocity() const;
    bool OnGround() const;
    void Play(const char* sequence, int32_t loops, bool restart = false);
    bool IsPlaying(const char* sequence) const;
    // The sequence has run its plays (a boss without a bank counts every sequence as done).
    bool IsDone(const char* sequence) const;
    bool NextFrameCarries(const char* property) const;
    qzVec3 GunPoint() const;
    void Sound(int32_t id);
    void Shake(float intensity, float duration);
    float CamX() const;
    float ViewWidth() const;
    float HalfHeight() const;
    void SetDamage(float damage);
    void RestoreAttack();
    void RestartTween(qzTween& tween, uint32_t curve, float duration);
    // Moves the boss to x by this frame's velocity (placed when dt is 0), keeping y and z.
    void MoveToX(float x);
    void MoveBy(const qzVec3& velocity) override;
    void KillAnchor();
    void PlaceHiddenLayer();
    void EnterAttack(int32_t state);
    // False when the state is not an attack's.
    bool UpdateAttack(int32_t state);
    void UpdateDecide(float t);
    void EnterDash(int32_t state);
    void UpdateDash(int32_t state);
    void EnterDefeat();
    void BeginFight();
    void SpawnBubble(const qzVec3& at);
    void UpdateAnchorShot(int32_t state, float t);
    void DecideAnchor(int32_t state);
    void EndAnchorShot(int32_t state);
};
