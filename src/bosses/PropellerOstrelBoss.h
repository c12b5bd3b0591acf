#pragma once
// The propeller boss (PROPELLER_OSTREL_BOSS, 49), fought on the deck of its airship: it hovers in, blows heroes
// off its head and stabs up at them, pulls them in or blows them away with its fan, lunges across the deck in
// series of three and flies up to swoop between four anchors while its airship fires volleys. The deck is two
// breakable floor segments. The reaper and the crowned hero meet a harder variant whose deck collapses into the
// sky arena below (skiffs and clouds read the boss through its global pointer). With a round-table encounter in
// the stage it sits as an eating guest instead. States: PropellerOstrelBoss.cpp (class, defeat, round table) and
// PropellerOstrelBossDeck.cpp (intro and the deck fight).
#include <cstdint>

#include "bosses/BossDeathFlash.h"
#include "combat/Knockback.h"
#include "enemies/Enemy.h"
#include "objects/SilhouetteComponent.h"
#include "objects/WindListener.h"
#include "qzBox.h"
#include "qzTween.h"

class NPCTalkComponent;
class qzParticleEffectComponent;
class FlyingSkiff;
class PropellerOstrelBoat;
class qzPhysicsComponent;
class PropellerOstrelDeckFloor;

class PropellerOstrelBoss : public Enemy {
public:
    static constexpr uint32_t kObjectType = 49;
    static constexpr int32_t kLaneCount = 6;
    static constexpr uint32_t kBankRow = 58, kAirBankRow = 59, kEatingBankRow = 60;
    static constexpr const char* kBank = "enemies/propellerOstrel.anb";
    static constexpr const char* kAirBank = "enemies/propellerOstrelEX.anb";
    static constexpr const char* kEatingBank = "enemies/propellerOstrelEating.anb";
    static constexpr const char* kIntroLine = "BossIntro_01";
    static constexpr const char* kFloorLeft = "floor_left";
    static constexpr const char* kFloorRight = "floor_right";
    static constexpr float kHealth = 20.0f, kTwoPlayerHealth = 26.0f;
    static constexpr float kGravity = -64.0f;
    static constexpr uint16_t kPalette = 25;
    static constexpr uint32_t kFlags = 0xc01c;
    static constexpr uint32_t kCategory = 0x10, kMask = 0x82c5;
    static constexpr float kLaneInset = 2.4f;
    static constexpr float kLowerRoomDrop = 32.0f;   // the sky arena's room lies this far below the deck's
    static constexpr float kLandingMargin = 3.2f;    // a boss dropping onto a skiff takes one this far below the top
    static constexpr float kLandingRise = 6.4f;      // no skiff: this far above the camera's centre
    static constexpr float kBlowUpCooldown = 12.0f;
    static constexpr float kLowHitRise = 0.45f;      // low hits land below the body's y + this
    static constexpr float kGuardReach = 1.3f;
    static constexpr float kParticleDepth = -1.1f;  // the fan's and the wind's particles, in front of the boss
    static constexpr float kDefeatSweatDepth = -1.5f;
    static constexpr int32_t kMusic = 43;
    static constexpr uint32_t kCatchHitType = 19, kStabHitType = 2;
    static constexpr float kCollapseDelay = 1.5f;     // after the airship opens fire
    static constexpr uint32_t kOneCatchFloorCode = 170;
    static constexpr const char* kUpperSkyLayer = "MG3";
    static constexpr const char* kLowerSkyLayer = "MG4";
    static constexpr const char* kDeckCollisionLayer = "collision_hard_boss";
    enum : int32_t {
        kStateIdle = 1,
        kStateDefeat = 4,
        kStateReturn = 6,
        kStateTableEnd = 7,
        kStateFlingRequest = 8,
        kStateStandingGuest = 9,
        kStateWaitCamera = 16,
        kStateIntroHover = 17,
        kStateFlyToStart = 18,
        kStatePose = 19,
        kStateLaughIntro = 20,
        kStateSkiffHop = 29,
        kStateSkiffIdle = 35,
        kStateBlowUpIntro = 21,
        kStateBlowUp = 22,
        kStateStabIntro = 23,
        kStateStab = 24,
        kStateStabEnd = 25,
        kStateWindIntro = 26,
        kStateWind = 27,
        kStateWindEnd = 28,
        kStateLungeSeries = 30,
        kStateLungeWindUp = 31,
        kStateLunge = 32,
        kStateLungeEnd = 33,
        kStateLaugh = 34,
        kStateFlyUp = 36,
        kStateVolleys = 37,
        kStateHover = 38,
        kStateSwoop = 39,
        kStateCollapse = 40,
        kStateSkiffPhase = 41,
        kStateEntryFlight = 42,
        kStateEntryDrop = 43,
        kStateLandingLaugh = 44,
        kStateFallenOut = 45,
        kStateHidden = 46,
        kStateReturnToSkiff = 47,
        kStateReturnDrop = 48,
        kStateFightStart = 50,
        kStateDefeated = 51,
        kStateStageEnd = 52,
        kStateFlung = 53,
        kStateFlungFall = 54,
    };
    enum : int32_t { kFanUp = 0, kFanRight = 1, kFanDown = 2, kFanLeft = 3 };
    static const HitDesc kDefaultHit, kContactHit, kLungeHit, kBlowAwayHit;

    PropellerOstrelBoss(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position);
    ~PropellerOstrelBoss() override;

    // The boss of the running stage, null without one.
    static PropellerOstrelBoss* Get() { return s_pInstance; }

    uint32_t GetHitResponse(const HitInfo& hit) override;
    void OnDamaged(HitInfo& hit) override;
    void OnAttackLanded(CombatCore* victim, uint32_t flags) override;
    void OnStateEnter() override;
    void OnStateUpdate() override;
    void OnStateExit() override;

    // Lanes 0..5 of the lower room, 2.4 inside its sides.
    float GetLaneX(int32_t lane) const;
    // The airship while it is in the stage, else null.
    PropellerOstrelBoat* GetShip() const;
    // Where a hero dropping into the sky arena lands: the highest skiff 4.8 under the view's top, else a point
    // above the camera's centre. The boss's position without a live boss.
    static void GetSkiffLandingPoint(qzVec3& out);
    // Flying skiffs of the stage (root children): the right- and leftmost, and the highest at least margin below
    // the view's top (the later of equal heights). Null without one.
    qzEntity* FindRightmostSkiff() const;
    qzEntity* FindLeftmostSkiff() const;
    qzEntity* FindSkiffBelowViewTop(float margin) const;

    bool IsPlayerBouncingOnTop(const Player* player) const;
    bool IsAnyPlayerBouncingOnTop() const;
    void ResetSway();
    void UpdateSway();
    qzBox GetFanBox() const;
    float GetFanReach() const;
    void SetFanExtents();
    void AimFan();
    void SetParticlesOn(qzParticleEffectComponent* particles, bool on, float frameRate = 0.0f);
    // The wind's particles stay where they stand while the stream they threw dies away.
    void LeaveWindParticles();
    // The harder variant's air bank: the sequence playing is looked up by name in the bank switched to.
    void SetAirBank(bool air);
    void SelectGroundAirSequence(const char* ground, const char* air);
    bool IsRoundTableLook() const { return IsFrozen(); }
    // The states a beaten round-table guest passes through: all a retired guest still runs.
    static bool IsGuestState(int32_t state);
    qzBox Room() const;

    // ---- Fields the airship, the skiffs and the clouds read ----
    int32_t m_pattern = 0;
    bool m_laneHunt = false;  // the deck has collapsed: the fight runs in the lower room
    bool m_lowHealthAlternation = false;
    float m_cloudSpeed = 0.0f;  // units per second, before each cloud's own factor
    qzEntityRef m_pShip;        // the airship leaves the stage on its own
    bool m_skiffPhase = false;  // the sky arena scrolls: skiffs drift down through it, clouds above the centre may go
    bool m_deckCollapsed = false;

    // ---- Members of the states ----
    bool m_exVariant = false;
    bool m_slowVolleysUsed = false;
    float m_collapseTimer = 0.0f;
    float m_shipDelayTimer = 0.0f;
    bool m_blocking = false;
    bool m_canBlock = false;
    float m_blowUpCooldown = 0.0f;
    int32_t m_hitCount = 0;
    bool m_wasHit = false;
    bool m_skipIntro = false;
    bool m_blowAwayToggle = false;
    bool m_skipFlyUp = false;
    bool m_firstVolleys = true;
    int32_t m_swoopPasses = 0;
    bool m_slowVolleys = false;
    bool m_phaseTwo = false;
    bool m_windReversed = false;
    bool m_deflectBombs = false;
    bool m_defeated = false;
    bool m_airBank = false;
    bool m_introLineShown = false;
    bool m_lineStarted = false;
    bool m_lungeNearWall = false;
    int32_t m_cycleIndex = 0;
    int32_t m_cycleCount = 0;
    int32_t m_lungeCount = 0;
    int32_t m_fanDirection = kFanUp;
    float m_fanReach = 6.5f;
    qzVec3 m_fanHalfExtents{1.2f, 0.4f, 0.0f};
    float m_stabEndTimer = 0.0f;
    float m_hoverTime = 0.7f;
    float m_laughTime = 1.0f;
    float m_lungeTime = 0.3f;
    float m_gravityScale = 1.0f;
    bool m_capturedPlayers[4] = {};
    float m_swayOffset = 0.0f;
    bool m_swayFlip = false;
    qzTween m_swayTween;
    qzTween m_introTween;
    qzTween m_moveTweenX, m_moveTweenY;
    qzVec3 m_moveFrom, m_moveTo;
    qzVec3 m_spawnPoint;
    qzVec3 m_anchorHighLeft, m_anchorHighRight, m_anchorLowLeft, m_anchorLowRight;
    qzBox m_upperRoom, m_lowerRoom;
    WindSource m_windSource;
    // The air stream of the blow-away and the fan's of the blow-up; each follows the boss while it blows.
    qzParticleEffectComponent* m_windParticles = nullptr;
    qzParticleEffectComponent* m_fanParticles = nullptr;
    PropellerOstrelDeckFloor* m_pFloors[2] = {};  // root children: they outlive the boss
    qzAnimComponent* m_pAirAnim = nullptr;
    qzAnimComponent* m_pEatingAnim = nullptr;
    qzAnimComponent* m_pDeathPropeller = nullptr;
    qzAnimComponent* m_pDeathRose = nullptr;
    qzVec3 m_propellerVelocity, m_roseVelocity;
    qzParticleEffectComponent* m_defeatSweat = nullptr;  // left where the knock began
    NPCTalkComponent* m_pTalk = nullptr;
    BossDeathFlash m_deathFlash;
    Knockback m_knockback;
    SilhouetteComponent m_silhouette;
    bool m_celebrate = true;  // a stage boss's defeat always ends in the heroes' victory poses

    // ---- The sky arena ----
    qzPhysicsComponent* m_catchFloor = nullptr;     // owned by the level
    qzPhysicsComponent* m_lowCatchFloor = nullptr;
    bool m_skiffsEnabled = false, m_cloudsEnabled = false, m_slowClouds = false;
    int32_t m_skiffSpawnCount = 0;
    float m_cloudTimer = 0.0f, m_skiffTimer = 0.0f;
    int32_t m_laneIndex = 0;
    int32_t m_laneOrder[kLaneCount] = {};
    int32_t m_lastLane = 0, m_lastSecondLane = -1;
    bool m_shipReturned = false;
    qzEntityRef m_targetSkiff, m_leftSkiff, m_rightSkiff;
    qzVec3 m_landingPoint;
    bool m_hopDamping = false, m_hopClimbing = false, m_hopAccelRight = false;

    // The catch floors under the deck, made when the camera first reaches the harder variant's boss.
    void MakeCatchFloors();
    void EnterSky(int32_t state);
    // False when the state is not one of the sky arena's.
    bool UpdateSky(int32_t state);
    void CollapseDeck();
    void UpdateSkyArena();
    void RaiseSkyLayer();
    void SpawnSkiffs();
    FlyingSkiff* MakeSkiff(const qzVec3& at);
    // The skiff the boss heads for; a fallback point above the camera when none is left.
    qzVec3 SkiffTarget(const qzEntityRef& skiff) const;
    void UpdateSkiffHop();
    void SetSkyGravityScale(float scale);

    // ---- Helpers of the states ----
    void SetGravity(float g);
    void SetVelocity(float x, float y);
    qzVec3 Velocity() const;
    bool OnGround() const;
    void Play(const char* sequence, int32_t loops, float rate = 1.0f, bool restart = false);
    bool AnimFinished() const;
    void Sound(int32_t id);
    void SetHit(const HitDesc& desc);
    void ChooseAttack();
    void StartTween(qzTween& tween, uint32_t curve, float duration);
    void StartFightEx();
    void BeginFight();
    bool CapturedTarget(qzVec3& out);
    void FaceX(float x);
    void EnterDeck(int32_t state);
    // False when the state is not one of the deck fight's.
    bool UpdateDeck(int32_t state);
    void StartDefeatSweat();
    void UpdateDying(bool defeated);
    void MoveFlyingPart(qzAnimComponent*& anim, qzVec3& velocity, float fall, float depthRate, float lowest);

private:
    static PropellerOstrelBoss* s_pInstance;
};
