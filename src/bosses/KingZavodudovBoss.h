/*
 * Declares a boss driven by a numbered state machine, covering a scripted armour-fitting intro,
 * the fight, defeat and a separate spell as a table guest. The state hooks overridden from Enemy
 * are the entry points, and the private helpers split up the work for intro pieces, movement,
 * attacks and defeat. Progress that must outlast a single state, such as hop and walk counts, the
 * throw countdown, the head-strike tally and the once-only flags, is kept in members on the king.
 */
#pragma once
// The seated king (KING_ZAVODUDOV_BOSS, 287): he waits on his throne while his iron bearers bring his armour,
// then fights in it: a staff lunge, hop series, walks with thrown maces, a shoulder bash, a head cover when
// heroes bounce on him, and once, low on health, a leap across the room that calls a gryphon to his hand. His
// armour's second defence box blocks. As a round-table guest he eats at the table and is sent in and flung back
// by the table.
#include <cstdint>

#include "bosses/BossDeathFlash.h"
#include "combat/Projectile.h"
#include "enemies/Enemy.h"
#include "objects/SilhouetteComponent.h"
#include "qzTween.h"

// A forward declaration is enough because only a pointer is held; code that calls through m_pTalk
// needs the full type.
class NPCTalkComponent;

class KingZavodudovBoss : public Enemy {
public:
    static constexpr uint32_t kObjectType = 287;
    static constexpr const char* kSeatedBank = "NPCs/king.anb";
    static constexpr const char* kArmouredBank = "enemies/kingZavodudov.anb";
    static constexpr const char* kEatingBank = "enemies/kingOstrelEating.anb";
    static constexpr const char* kPiecesBank = "enemies/armorPieces.anb";
    static constexpr const char* kBearerBank = "enemies/ironOstrel.anb";
    static constexpr const char* kIntroLine = "KP_BossIntro_01";
    static constexpr const char* kGuestTalkKey = "RoundTableNPC_KQ";
    static constexpr float kHealth = 20.0f, kTwoPlayerHealth = 40.0f;
    static constexpr uint16_t kPalette = 475;
    static constexpr uint32_t kFlags = 0xc01c;
    // The mask lacks bit 0x10, so it does not select the king's own category.
    static constexpr uint32_t kCategory = 0x10, kMask = 0x82c5;
    static constexpr float kStaffReach = 13.6f;
    static constexpr float kHeadStrikeReset = 4.0f;
    // 0.4 of kHealth is 8, and of kTwoPlayerHealth 16.
    static constexpr float kGryphonRatio = 0.4f;
    static constexpr float kArmouredDrop = 1.6f;
    // Also the starting value of m_throwCountdown, so a change here moves the first count as well.
    static constexpr int32_t kThrowChance = 7;
    static constexpr int32_t kIntroPieces = 7;
    // Unscoped with a fixed int32_t base, so the values pass straight to Request() and compare
    // with RequestedState() without casts. The numbering has gaps: 2, 3, 5 and 10 to 15 have no
    // name here, so don't assume that adding one to a state gives another king state.
    enum : int32_t {
        kStateDecide = 1,
        kStateDying = 4,
        kStateLeaveSeat = 6,
        kStateTableEnd = 7,
        kStateFlingRequest = 8,
        kStateSeated = 9,
        kStateIntroWait = 16,
        kStateArming = 17,
        kStateHop = 18,
        kStateBearersIn = 19,
        kStateBearersAgain = 20,
        kStateDoorClose = 21,
        kStateDrop = 22,
        kStateSeatJump = 23,
        kStateSeatFall = 24,
        kStateFightStart = 25,
        kStateBashWindUp = 26,
        kStateBash = 27,
        kStateBashRebound = 28,
        kStateCoverHead = 29,
        kStateThrow = 30,
        kStateStaff = 31,
        kStateLeap = 32,
        kStateGryphon = 33,
        kStateHopWindUp = 34,
        kStateWalk = 35,
        kStateHopRise = 36,
        kStateHopFall = 37,
        kStateHopLand = 38,
        kStateDefeated = 39,
        kStateVictoryWait = 40,
        kStateFlung = 41,
        kStateFlungFall = 42,
        kStateDeathFall = 43,
        kStateStageEnd = 44,
    };
    static const HitDesc kOpeningHit, kSeatedHit, kStaffHit;
    static ProjectileDesc MaceDesc();

    KingZavodudovBoss(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position);
    ~KingZavodudovBoss() override;

    uint32_t GetHitResponse(const HitInfo& hit) override;
    void OnDamaged(HitInfo& hit) override;
    void OnBlocked(HitInfo& hit) override;
    void OnStateEnter() override;
    void OnStateUpdate() override;
    void OnStateExit() override;

    // More than two downward strikes counted and a hero standing on him: he covers his head.
    bool CheckHeadBounce();
    bool IsInStaffRange();
    void SpawnHeldMaces();
    void ThrowHeldMaces();
    // Reads the state that has been asked for, which can differ from the one still running.
    int32_t RequestedState() const { return m_stateMachine.m_requestedState; }

    // One flying part of the intro, with its own tween and end points. The struct has no
    // destructor, so dropping a piece does not free anim.
    struct IntroPiece {
        qzAnimComponent* anim = nullptr;
        qzTween tween;
        qzVec3 from, to;
    };

    bool m_gryphonCalled = false;
    bool m_fightStarted = false;
    // Starts at -1 rather than 0, so an unset layer can't be mistaken for index 0.
    int32_t m_throneLayer = -1;
    qzBox m_roomBox;
    float m_throneDepth = 0.0f;
    qzTween m_depthTween;
    qzTween m_liftTween;
    bool m_invulnerable = false;
    int32_t m_hopCount = 0;
    bool m_longWait = false;
    bool m_introStarted = false;
    bool m_skipIntro = false;
    // No initialiser here, so the starting value is whatever qzVec3's default constructor leaves.
    qzVec3 m_doorPos;
    float m_walkTimer = 0.0f;
    int32_t m_walkCount = 0;
    int32_t m_throwCountdown = kThrowChance;
    float m_headStrikeResetTimer = 0.0f;
    int32_t m_headStrikeCount = 0;
    qzVec3 m_savedSpriteOffset;
    float m_minStaffDistance = 0.0f;
    int32_t m_nextMove = 0;
    qzEntityRef m_gryphon;
    // Valid indices are 0 to 6; the index and range helpers below must stay inside that.
    IntroPiece m_introPieces[kIntroPieces];
    bool m_piecesBuilt = false;
    qzEntityRef m_heldMaces[2];
    bool m_doorShut = false;
    bool m_lineStarted = false;
    // Held by value, as is the silhouette, so both are built with the king and destroyed after his
    // destructor body has run.
    BossDeathFlash m_deathFlash;
    SilhouetteComponent m_silhouette;
    // Null until assigned, like m_pTalk, so a king who never receives them must not reach code
    // that dereferences them.
    qzAnimComponent* m_pEatingAnim = nullptr;
    NPCTalkComponent* m_pTalk = nullptr;

private:
    qzPhysicsCharacter* Body() const;
    void SetGravity(float g);
    void SetVelocity(float x, float y);
    qzVec3 Velocity() const;
    bool OnGround() const;
    void Play(const char* sequence, int32_t loops, bool restart = false);
    bool Played() const;
    bool FrameBool(const char* name) const;
    void Push(float perSecond);
    void Sound(int32_t id);
    void Shake(float intensity, float duration);
    void Request(int32_t state);
    void Arm(bool keepOffset);
    void SetHit(const HitDesc& desc, bool asSource);
    void PlaceDoor();
    qzVec3 CameraCentre() const;
    float ViewWidth() const;
    float NearestPlayerGapX();
    void BeginFight();
    void EnterDefeat();
    void EnterDeathFall();
    void BuildIntroPieces();
    void StepPieces(int32_t first, int32_t last);
    // Const, so asking whether pieces have arrived does not advance them; StepPieces() is the
    // non-const counterpart that takes the same kind of range.
    bool PiecesArrived(int32_t first, int32_t last) const;
    void SendBearerAway(int32_t index);
    void ShowPiece(int32_t index, bool shown);
    void StartPieceAt(int32_t index, int32_t frame);
    void UpdateDecide();
    void UpdateWalk();
    void UpdateStaff();
    void AfterHopSeries();
    void CallGryphon();
};
