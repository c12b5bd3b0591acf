#pragma once
// The armoured hero: the default hero of the player factory. Adds its own states from 72, the pogo bounce of
// the down thrust, the armours' effects and the charge of the digging tool.
#include <cstdint>

#include "combat/HitInfo.h"
#include "objects/PickupMagnet.h"
#include "player/Player.h"
#include "player/PlayerSpawnSlots.h"
#include "qzBox.h"

class ShadowAfterImage;

class FishingLine;
class PaletteAnimComponent;

class TolvinOstrel : public Player {
public:
    static constexpr int32_t kHitDescCount = 19;
    static constexpr int32_t kSubWeaponCount = 25;
    static constexpr float kChargeTime = 4.0f / 15.0f;
    static constexpr float kBounceHoldOff = 1.0f / 15.0f;
    static constexpr float kChargedDuration = 10.0f;

    // Attack settings passed to SetupAttackShape, by row.
    static const HitDesc kHitDescs[kHitDescCount];
    // Movement values copied into m_tuning: the normal set and the one of armour 4.
    static const float kNormalMovement[kTuningCount];
    static const float kArmour4Movement[kTuningCount];

    enum : int32_t {
        kFirstHeroState = 72,
        kStateDigSlash = 72,
        kStateDigSlashAir = 73,
        kStateChargeSlashHold = 74,
        kStateChargeSlashRelease = 75,
        kStateDownThrust = 76,
        kStateLadderSlash = 77,
        kFirstRelicState = 78,
        kLastRelicState = 92,
        kFirstMoveState = 93,
    };

    // Palette effects of the palette-cycling component.
    enum : int32_t { kPaletteCharged = 2, kPaletteArmour7Charge = 3, kPaletteInvincible = 4, kPaletteMagnet = 6 };

    // The shadow after-image's bank row and its two flicker palettes.
    static constexpr uint32_t kShadowBankRow = 7;
    static constexpr int32_t kShadowPalette = 361;
    static constexpr int32_t kShadowPalette2 = 362;

    static constexpr int32_t kExtraAnimCapacity = 10;
    static constexpr uint32_t kPhaseCategory = 0x80;

    TolvinOstrel(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale,
                 int32_t playerIndex);
    ~TolvinOstrel() override;

    // Replaced operations.
    bool IsOnLadder() const override;
    bool IsBlowingHorn() const override { return GetState() == 89; }
    bool IsBounceAttacking() const override;
    void StartAttack() override;
    void StartDownThrust() override;
    bool IsInAttackStartWindow() const override { return GetState() == kStateDigSlash && GetTimeInState() <= 0.2f; }
    void SelectSubWeapon() override;
    void ApplyMovementTuning() override;
    void LoadBaseMovement() override;
    void ApplyArmour() override;
    void EndIdleDown() override;
    void ClearActiveEffects() override;
    void UpdateScreenTransition(float dt, bool active, const qzVec3& from, const qzVec3& to, float t) override;
    void AddMoney(uint32_t amount, bool showPopup, bool reclaimed, bool playCounterSound, bool noStats) override;
    void RefreshPalette() override { RefreshArmourPalette(); }
    void UpdateRunInput() override;
    bool IsOverPhaseGround() const;

    // State callbacks: the hero's prologues, then the handler of the state's row (the base callback for the
    // states the hero leaves alone), then the epilogue.
    void OnStateEnter() override;
    void OnStateUpdate() override;
    void OnStateExit() override;
    static constexpr int32_t kStateCount = 121;
    using EnterFn = void (TolvinOstrel::*)(int32_t state);
    using UpdateFn = void (TolvinOstrel::*)(int32_t state, float dt);
    using ExitFn = void (TolvinOstrel::*)(int32_t left, int32_t entered);
    struct StateHandlers {
        EnterFn enter = nullptr;  // null: the base callback
        UpdateFn update = nullptr;
        ExitFn exit = nullptr;
    };
    static const StateHandlers& GetStateHandlers(int32_t state);
    // Hero state families kept in their own files; each answers true when it handled the state.
    // Relic states (78-92).
    bool EnterRelicState(int32_t state);
    bool UpdateRelicState(int32_t state, float dt);
    bool ExitRelicState(int32_t left, int32_t entered);
    // Armour, special-move and item-throw states (93-120).
    bool EnterMoveState(int32_t state);
    bool UpdateMoveState(int32_t state, float dt);
    bool ExitMoveState(int32_t left, int32_t entered);

    // The frame around every state: the enter prologue (false while the entity is flagged dead), the update
    // prologue and epilogue.
    bool EnterPrologue(int32_t left);
    void EnterBookkeeping();
    void UpdatePrologue(float dt);
    void UpdateEpilogue();
    // The hero's normal bank (states of other banks give it back when they end).
    void ReloadNormalBank();

    // Handlers of the dispatch rows.
    void EnterDigSlash(int32_t state);
    void UpdateDigSlash(int32_t state, float dt);
    void ExitDigSlash(int32_t left, int32_t entered);
    void LaunchSlideSpark();
    static constexpr uint32_t kUpgradeSlideSpark = 0x4;
    static constexpr float kSparkAhead = 1.2f;
    static constexpr float kSparkBelow = 1.0f;
    static constexpr float kSparkRay = 1.0f;
    static constexpr uint32_t kSparkRayMask = 0x82c7;
    void EnterChargeHold(int32_t state);
    void UpdateChargeHold(int32_t state, float dt);
    void ExitChargeHold(int32_t left, int32_t entered);
    void EnterChargeRelease(int32_t state);
    void UpdateChargeRelease(int32_t state, float dt);
    void EnterDownThrust(int32_t state);
    void UpdateDownThrust(int32_t state, float dt);
    void ExitDownThrust(int32_t left, int32_t entered);
    void EnterLadderSlash(int32_t state);
    void UpdateLadderSlash(int32_t state, float dt);
    void ExitLadderState(int32_t left, int32_t entered);
    void EnterRelicRow(int32_t state);
    void UpdateRelicRow(int32_t state, float dt);
    void ExitRelicRow(int32_t left, int32_t entered);
    void EnterMoveRow(int32_t state);
    void UpdateMoveRow(int32_t state, float dt);
    void ExitMoveRow(int32_t left, int32_t entered);
    // Base states with hero rules.
    void EnterIdleOverride(int32_t state);
    void EnterRunOverride(int32_t state);
    void UpdateRunOverride(int32_t state, float dt);
    void EnterDeathOverride(int32_t state);
    void EnterFallOverride(int32_t state);
    void UpdateFallOverride(int32_t state, float dt);
    void EnterJumpOverride(int32_t state);
    void UpdateJumpOverride(int32_t state, float dt);
    void ExitAirOverride(int32_t left, int32_t entered);
    void ClearRelicCounters();
    void EnterBounceOverride(int32_t state);
    void EnterVictoryOverride(int32_t state);
    void EnterStandOverride(int32_t state);
    void EnterWalkToPointOverride(int32_t state);
    void EnterScriptedMoveOverride(int32_t state);
    void EnterFlingOverride(int32_t state);
    void UpdateFlingOverride(int32_t state, float dt);
    void EnterCatapultLandOverride(int32_t state);
    void UpdateCatapultLandOverride(int32_t state, float dt);
    void EnterCampfireSleepOverride(int32_t state);
    // The state's base callback.
    void NoExit(int32_t, int32_t) {}
    // Pieces the states share.
    void UpdatePhase(float dt);
    bool AttackButtonHeld() const;
    void TurnToHeldDirection();
    float HeldRunSpeed(float speed) const;  // -speed for left held, +speed for right, else 0
    void CountAttack();                     // the session's attack counter of this player
    void EndAirborneAttack();
    void RecomputeChargeHold(int32_t left);
    bool UpdateAirCharge(const char* resume, float landDelay);
    void UpdateFlip();
    void ResetSpriteTurn();
    void StartFlip4Spin();
    void StartDownThrustMotion();
    void AdvanceBurstJet(float dt);
    void StopBurstJet();
    bool BurstJetDriving() const;
    void SpawnSparkleCross();

    // Combat answers.
    uint32_t GetHitTypeFor(const HitInfo& hit) override;
    void AdjustDamage(HitInfo& hit) override;
    void OnAttackLanded(CombatCore* victim, uint32_t responseFlags) override;
    void OnDamaged(HitInfo& hit) override;
    void CountRelicKill(CombatCore* victim);
    void PogoBounce(uint32_t responseFlags);
    void ScaleRecoil(uint32_t responseFlags);

    void SetBounceSpeeds();
    void UpdateChargeHandle(float dt);
    // Sparkles behind an airborne hero of armour 5 or a dashing one, and the quarter turns of the "flip4" spin.
    void UpdateArmourEffect(float dt);
    // The armour's palette onto the sprite when it differs.
    void RefreshArmourPalette();
    void ApplyArmourPalette(int32_t paletteId);
    void SetSpritePalette(int32_t paletteId);
    // Carry mode of the scripted scenes: the arms-up and partner-caught sequences.
    void UpdateCarryAnimation();
    qzEntity* FindHeldPartner() const;
    void DestroyShadow();
    // Moves value toward 0 by dt without crossing it.
    static float DecayTowardZero(float value, float dt);

    // Whether the hero's sprite plays this sequence (false without a sprite).
    bool Playing(const char* sequence) const;
    void StartPaletteEffect(int32_t effect);
    bool IsPaletteEffect(int32_t effect) const { return m_paletteEffect == effect; }
    void StopPaletteEffect(int32_t effect);

    uint8_t m_sideToggle = 0;
    uint8_t m_comboCount = 0;
    uint8_t m_hitObject = 0;
    uint8_t m_hitNoObject = 0;
    uint8_t m_slashFrozen = 0;
    qzVec3 m_dashStart;
    uint8_t m_attackHeld = 0;
    float m_chargedTime = 0.0f;
    float m_bounceChainTimer = 0.0f;
    uint8_t m_bounceChain = 0;
    float m_swingComboTimer = 0.0f;
    float m_phaseTimer = 0.0f;
    int32_t m_paletteEffect = -1;  // the palette effect asked for, -1 none
    PaletteAnimComponent* m_pPaletteAnim = nullptr;  // owned; null without a palette table
    uint8_t m_potionInvincible = 0;
    uint8_t m_flipStyle = 0;
    float m_bounceSpeeds[3] = {37.0f, 24.0f, 12.0f};  // big, medium, small
    float m_animSpeed = 1.0f;
    uint8_t m_hitLanded = 0;
    uint8_t m_hitBlocked = 0;
    uint8_t m_anchorBlocked = 0;
    uint8_t m_chargeHolding = 0;  // a fall or jump carries the charge of the digging tool
    uint8_t m_altTuning = 0;      // ApplyMovementTuning is in force

    PickupMagnet m_moneyMagnet{this, 11.2f};
    PlayerSpawnSlots m_spawnSlots;
    float m_armourSpinTimer = 0.0f;
    float m_armourTrailTimer = 0.0f;
    int32_t m_sparklePalette = 0;
    uint8_t m_reachUp = 0;
    uint8_t m_carryMode = 0;
    uint8_t m_partnerCaught = 0;
    uint8_t m_prevReachUp = 0;
    uint8_t m_prevCarryMode = 0;
    uint8_t m_prevPartnerCaught = 0;
    qzEntity* m_pEarthRazerFx = nullptr;
    // Item-throw record of states 118 to 120.
    qzEntity* m_throwOwner = nullptr;
    uint8_t m_thrown = 0;
    uint8_t m_throwGroundCount = 0;
    uint8_t m_throwAirCount = 0;
    float m_throwAirTimer = 0.0f;
    float m_shadowTimer = 0.0f;  // -1: runs until stopped
    ShadowAfterImage* m_pShadow = nullptr;  // the shadow after-image while it exists
    qzVec3 m_sparkleOffset;
    qzTween m_burstJet;  // horizontal drive of the burst jet
    uint8_t m_burstJetActive = 0;
    float m_flareFlash = 0.0f;
    // Counters the idle, run and ladder enters clear (the dagger relic and the dust knuckles keep them).
    uint8_t m_daggerKills = 0;
    int32_t m_hornKills = 0;  // horn-blast kills of one blow (the relics' horn state starts it again)
    uint8_t m_rebounds = 0;
    float m_dustKnuckleTime = 0.0f;
    uint8_t m_landedSoundPlayed = 0;  // at most one impact sound per frame
    uint8_t m_phaseEnded = 0;         // the phase timer reached 0 while the hurt timer ran
    // Further animation components holding the normal bank; nothing draws or updates them.
    qzAnimComponent* m_extraAnims[kExtraAnimCapacity] = {};
    int32_t m_extraAnimCount = 0;

    // ---- Armour moves, special moves and item throws (states 93-120) ----
    enum : int32_t {
        kStatePunch = 93,
        kStateLadderPunch = 94,
        kStateShoulderBash = 95,
        kStateTolvinDrop = 96,
        kStateSwingCombo = 97,
        kStateLadderSwing = 98,
        kStateFlameDownThrust = 99,
        kStateThrustLanding = 100,
        kStateEarthRazerRise = 101,
        kStateEarthRazerDrop = 102,
        kStateEarthRazerImpact = 103,
        kStateBurrowBomber = 104,
        kStateBurstJetStart = 105,
        kStateBurstJet = 106,
        kStateDash = 107,
        kStateDiagonalDrop = 108,
        kStateBombThrow = 109,
        kStateBoomerangThrow = 110,
        kStateDrinkDash = 111,
        kStateWandBurst = 112,
        kStateInvisishade = 113,
        kStateLaunchAnchor = 114,
        kStateRisingDagger = 115,
        kStateInfinidagger = 116,
        kStateShadowToggle = 117,
        kStateItemThrow = 118,
        kStateItemThrowAir = 119,
        kStateItemThrowLadder = 120,
    };
    struct HeldRecord {
        Player* owner = nullptr;
        qzEntity* held = nullptr;
    };
    enum ThrowMode : int32_t { kThrowStanding = 0, kThrowAir = 1, kThrowLadder = 2, kThrowFalling = 3 };
    static constexpr int32_t kMaxThrows = 3;
    // The held-bomb throws of states 118 to 120 on the item-throw record; the falling states run mode 3.
    void UpdateItemThrow(int32_t mode);
    void DispatchItemThrow(int32_t mode, float step);
    void SpawnAtAnimPoint(const qzVec3& point, bool air);
    static void UpdateHeldObject(HeldRecord& record, float step);
    void ShootFireball();
    void SpawnInvisishadeFist();
    // Whether the current attack, delivered through the box, would finish a target or carry it across a
    // health threshold (the combat manager's prediction).
    virtual bool PredictFinisher(const qzBox& box);
    void EnterFinisherTest(float damage);
    void StartPushTween(uint32_t curve, float duration);
    uint8_t m_hops = 0;            // punch hops of the big punch
    uint8_t m_pushedBack = 0;      // a knockback ran during the move
    uint8_t m_groundedPunch = 0;   // the punch began on the ground
    uint8_t m_finisher = 0;        // the punch or bash is the big move
    uint8_t m_bashHopped = 0;
    uint8_t m_shadowPresent = 0;   // SHADOW_TOGGLE began with a shadow out
    float m_splashTimer = 0.0f;    // launch anchor landing
    float m_sparkleTimer = 0.0f;   // infinidagger trail
    uint32_t m_sparkleCount = 0;
    // Relics and chalices.
    enum : int32_t {
        kStateWandShot = 78,
        kStatePropellerDagger = 79,
        kStatePropellerRebound = 80,
        kStateDustKnuckles = 81,
        kStateRelicDashEnd = 82,
        kStateFishing = 83,
        kStateFishingEnd = 84,
        kStateCoinThrow = 85,
        kStateGearThrow = 86,
        kStatePhaseOut = 87,
        kStateAnchorThrow = 88,
        kStateHornBlow = 89,
        kStateOrbThrow = 90,
        kStateDrinkFirst = 91,
        kStateDrinkSecond = 92,
    };
    // The chalice contents: 0 empty, 1 full restore, 2 invincibility, 3 money magnet.
    enum : uint32_t { kChaliceEmpty = 0, kChaliceRestore = 1, kChaliceInvincible = 2, kChaliceMagnet = 3 };
    static constexpr uint32_t kAchievementAllPotions = 5;
    static constexpr uint32_t kAchievementDustKnuckles = 23;
    void UseSubWeapon(int32_t id) override;
    // The update shared by the relic throws and the item throws: conveyor and run on the ground, then IDLE or
    // the fall when the throw's sequence ends.
    void UpdateThrowGroup(float dt);
    bool IsCoinInFlight() const;
    qzEntityRef m_midasCoin;
    qzEntityRef m_mobileGear;
    FishingLine* m_pFishingLine = nullptr;  // a child of the hero while the rod is out
    uint8_t m_dashStarted = 0;
    qzVec3 m_hornPosition;
    int32_t m_hornNotes = 0;
    float m_hornNoteTimer = 0.0f;

private:
    // A point of the current frame, mirrored when the state was entered from SKID.
    qzVec3 RelicPoint(const char* name) const;
    uint32_t ThrowFlags() const;
    bool HasGroundBelow(float depth) const;
    void LandOrFall();
    void EnterDrink(int32_t chalice);
    void RunInputOnGround();
    void AddControllerMove(float x);
    bool SequenceEnded() const;
    void EndAirborneOutro();
    void UpdateHorn(float dt);
    bool HasGroundUnderFeet() const;
    void EnterDustKnuckles(const char* even, const char* odd);
    void UpdateDustKnuckles(float dt);
    void ExitDustKnuckles();
};
