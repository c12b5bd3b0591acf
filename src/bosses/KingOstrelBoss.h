#pragma once
// The crowned boss (KING_OSTREL_BOSS, 28). In a stage fight his door slides shut, then he double-jumps about the
// room, leaps and dives at the heroes, walks up and swipes, dashes across with a slash and calls six heralds whose
// fanfare blows confetti. In the coronation (the reaper's and the crowned hero's campaigns) he stands on twelve
// pillars that every dive raises and sinks into pits, his heralds blow cards or flying rats, and a rat lifts him
// out of a pit to hover and throw cards. As a round-table guest he eats at the table until it sends him in.
#include <cstdint>

#include "bosses/BossDeathFlash.h"
#include "combat/Knockback.h"
#include "enemies/Enemy.h"
#include "objects/SilhouetteComponent.h"
#include "qzBox.h"
#include "qzTween.h"

class KingOstrelGround;
class NPCTalkComponent;
class qzPhysicsComponent;
class qzShapeDraw;

class KingOstrelBoss : public Enemy {
public:
    static constexpr uint32_t kObjectType = 28;
    static constexpr uint32_t kBankRow = 30, kEatingBankRow = 32;
    static constexpr const char* kIntroLine = "KQ_BossIntro_01";
    static constexpr const char* kGuestTalkKey = "RoundTableNPC_KQ";
    static constexpr float kHealth = 20.0f, kTwoPlayerHealth = 40.0f;
    static constexpr uint16_t kPalette = 21;
    static constexpr uint32_t kFlags = 0xc01c;
    static constexpr uint32_t kCategory = 0x10, kMask = 0x82c5;
    static constexpr int32_t kPillarCount = 12;
    static constexpr int32_t kRatCrowd = 8;  // more flying rats than this and the heralds blow cards
    static constexpr float kDoorLow = -6.4f;
    static constexpr uint32_t kNameCodeDoubleSize = 191, kNameCodeQuadSize = 192;
    enum : int32_t {
        kStateDecide = 1,
        kStateDying = 4,
        kStateLeaveSeat = 6,
        kStateTableEnd = 7,
        kStateFlingRequest = 8,
        kStateSeated = 9,
        kStateIntroWait = 16,
        kStateReveal = 17,
        kStateDoorClose = 18,
        kStateDrop = 19,
        kStateSeatJump = 20,
        kStateSeatFall = 21,
        kStateFightStart = 22,
        kStateTurn = 23,
        kStateLeap = 24,
        kStateLeapHang = 25,
        kStateWalk = 26,
        kStateSwipe = 27,
        kStateGetUp = 28,
        kStateDive = 29,
        kStateProclaimIntro = 30,
        kStateProclaim = 31,
        kStateProclaimOutro = 32,
        kStateSamuraiIntro = 33,
        kStateSamuraiReady = 34,
        kStateSamuraiDash = 35,
        kStateSamuraiOutro = 36,
        kStateRatLift = 37,
        kStateRatHover = 38,
        kStateRatRelease = 39,
        kStateJumpRise = 40,
        kStateJumpFall = 41,
        kStateJumpLand = 42,
        kStateDeathDown = 43,
        kStateDefeated = 44,
        kStateStageEndWait = 45,
        kStateStageEnd = 46,
        kStateFlung = 47,
        kStateFlungFall = 48,
    };
    enum : int32_t { kBagLeap = 0, kBagDash = 2, kBagProclaim = 3 };
    static const HitDesc kOpeningHit, kHit, kCoronationHit;

    KingOstrelBoss(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position);
    ~KingOstrelBoss() override;

    uint32_t GetHitResponse(const HitInfo& hit) override;
    void OnDamaged(HitInfo& hit) override;
    void OnAttackLanded(CombatCore* victim, uint32_t flags) override;
    void OnStateEnter() override;
    void OnStateUpdate() override;
    void OnStateExit() override;

    // Over no ground, or over ground below the room (a pit's kill floor); the zero vector is his own position.
    bool IsOverPit(const qzVec3& point);
    // The decision once the wait is over: the double jumps between bag attacks, the bag and its reshuffle.
    void Decide();
    // The pits each dive opens at this health ratio.
    static int32_t PitGroupSize(float healthRatio);
    void RaisePillars();
    void CallHeralds();
    int32_t RequestedState() const { return m_stateMachine.m_requestedState; }
    KingOstrelGround* Pillar(int32_t index) const;

    bool m_coronation = false;
    int32_t m_proclamationCount = 0;
    bool m_fightStarted = false;
    int32_t m_throneLayer = -1;
    int32_t m_doorLayer = -1;
    qzBox m_roomBox;
    qzPhysicsComponent* m_pKillFloor = nullptr;
    qzEntityRef m_pillars[kPillarCount];
    float m_throneDepth = 0.0f;
    qzTween m_depthTween;
    qzTween m_pathTween;
    qzVec3 m_pathFrom, m_pathTo;
    bool m_invulnerable = false;
    bool m_secondJump = false;
    bool m_leapAfterJumps = false;
    bool m_slashHit = false;
    bool m_slashStarted = false;
    float m_flashTimer = 0.0f;
    bool m_dashAgain = false;
    int32_t m_jumpCount = 0;
    int32_t m_pattern[3] = {kBagLeap, kBagDash, kBagProclaim};
    int32_t m_patternIndex = 0;
    bool m_recoil = false;
    bool m_introStarted = false;
    bool m_lineStarted = false;
    bool m_skipIntro = false;
    bool m_doorShut = false;
    qzVec3 m_doorPos;
    qzVec3 m_aimPoint;
    float m_aimTimer = 0.0f;
    float m_cardTimer = 0.0f;
    int32_t m_hitCount = 0;
    int32_t m_turnReturnState = 0;
    qzTween m_bobTween;
    float m_bobOffset = 0.0f;
    float m_bobAmplitude = 0.4f;
    qzVec3 m_hoverCentre;
    bool m_throneFalling = false;
    qzVec3 m_thronePos, m_throneVel;
    float m_turnCooldown = 0.0f;
    float m_turnSoundDelay = 0.0f;
    bool m_turnFacingLeft = false;
    Knockback m_knockback;
    BossDeathFlash m_deathFlash;
    SilhouetteComponent m_silhouette;
    qzShapeDraw* m_pFlash = nullptr;
    qzAnimComponent* m_pEatingAnim = nullptr;
    NPCTalkComponent* m_pTalk = nullptr;

private:
    qzPhysicsCharacter* Body() const;
    void SetGravity(float x, float y);
    void SetVelocity(float x, float y);
    qzVec3 Velocity() const;
    bool OnGround() const;
    void Play(const char* sequence, int32_t loops, float speed = 1.0f);
    bool Played() const;
    qzVec3 Point(const char* name) const;
    void Sound(int32_t id);
    void Shake(float intensity, float duration);
    void Request(int32_t state);
    void SetHit(const HitDesc& desc);
    void PlaceDoor();
    qzVec3 CameraCentre() const;
    qzVec3 ViewHalf() const;
    float RoomBottom() const { return m_roomBox.m_centre.y - m_roomBox.m_halfExtents.y; }
    void Follow(bool move);
    void BeginFight();
    void EnterDefeat();
    void AimAtNearest();
    void UpdateHoverBob();
    void UpdateHover(float dt);
    void UpdateDash(float dt);
    void ThrowCards();
    void ReleaseRat();
    void UpdateThrone(float dt);
    void DriftOverPit();
};
