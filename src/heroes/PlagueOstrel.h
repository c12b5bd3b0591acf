#pragma once
// The alchemist, player type 1: the magic meter with its regeneration and exhaustion, the charge that bursts
// the hero into the air, the armours' effects (heavy, magnet, goo, ornate, and the pandemonium armour's changing
// colours and re-rolled loadout), the embedded bomb manager, the bomb throw (states 77 to 79) and the burst jump
// (72, 74, 75, with its momentum in the jump and the fall) and the arcana (82 to 91: special bombs, drinks, the vat
// and the staves). Its other own states come later; until then such a state hands the hero straight back to idle
// or the fall.
#include <cstdint>

#include "heroes/PlagueBombManager.h"
#include "heroes/RunningWave.h"
#include "objects/PickupMagnet.h"
#include "player/Player.h"
#include "qzTween.h"

class AfterImage;
class qzEnv;
class PaletteAnimComponent;

class PlagueOstrel : public Player {
public:
    static constexpr uint32_t kBankRow = 24;
    static constexpr int32_t kBasePalette = 236;
    static constexpr int32_t kFlashPalette = 242;
    static constexpr int32_t kFirstPandemoniumPalette = 243, kPandemoniumPalettes = 16;
    static constexpr int32_t kLandingSound = 568;
    static constexpr int32_t kSubWeapon = 5;
    static constexpr uint8_t kMaxBombsAtStart = 3;
    static constexpr float kMagnetRadius = 6.8f;
    static constexpr float kChargeTime = 0.8f, kQuickChargeTime = 0.2f;
    static constexpr float kMagicRegenStep = 1.0f / 15.0f;  // 15 points a second
    static constexpr float kExhaustionDelay = 1.8f;         // the meter stays empty this long
    static constexpr float kExhaustionRefill = 12.2f;       // then refills from empty to full
    static constexpr float kAirTimeForAchievement = 10.0f;
    static constexpr uint32_t kAirTimeAchievement = 58;
    static constexpr float kPaletteChangeTime = 6.0f;
    static constexpr float kFlashDuration = 0.7f;
    static constexpr int32_t kPaletteDraws = 5;
    static constexpr int32_t kChargeGlowEffect = 8;

    enum BurstKind : int32_t { kBurstStandard = 0, kBurstSpin = 1, kBurstGoo = 2, kBurstFrost = 3, kBurstFloat = 4,
                             kBurstCloud = 5 };
    static constexpr uint32_t kStateFlagCancel = 0x10;  // the next action may cut the state short
    enum Armour : uint8_t { kArmourHeavy = 2, kArmourMagnet = 3, kArmourGoo = 4, kArmourOrnate = 5, kArmourPandemonium = 6 };
    enum : int32_t {
        kFirstHeroState = 72,
        kStateBurstStart = 72,
        kStateRepel = 73,
        kStateBurst = 74,
        kStateGlide = 75,
        kStateCane = 76,
        kStateStandingThrow = 77,
        kStateAirThrow = 78,
        kStateLadderThrow = 79,
        kStateScene80 = 80,
        kStateScene81 = 81,
        kStateBigBomb = 82,
        kStateSmokeBomb = 83,
        kStateFishBomb = 84,
        kStateShine = 85,
        kStateBerserker = 86,
        kStateLeech = 87,
        kStateVat = 88,
        kStateSurgingStaff = 89,
        kStateBladedStaff = 90,
        kStateAirBladedStaff = 91,
        kStateScene92 = 92,
        kLastHeroState = 92,
    };
    // Challenge modifiers, read as name codes (byte b, bit k is code 8b + k).
    enum : uint32_t {
        kCodeRunFast = 161,       // byte 20 bit 1
        kCodeRunFaster = 162,     // byte 20 bit 2
        kCodeBerserkerHeals = 177,  // byte 22 bit 1, which also doubles the berserker's time
        kCodeOwnedLoadout = 210,  // byte 26 bit 2
        kCodeAnyLoadout = 211,    // byte 26 bit 3
        kCodeDoubleThrow = 212,   // byte 26 bit 4
        kCodeUnlimitedBombs = 213,  // byte 26 bit 5
        kCodeQuickCharge = 217,   // byte 27 bit 1
        kCodeClusterOnly = 218,   // byte 27 bit 2
        kCodeStrongBurst = 223,   // byte 27 bit 7
        kCodeDoubleBurst = 224,   // byte 28 bit 0
        kCodeKeepCharge = 233,    // byte 29 bit 1
        kCodeAfterImage = 229,    // byte 28 bit 5
    };
    static constexpr int32_t kSoundRefused = 316;
    static constexpr float kDrinkTime = 7.5f, kLongDrinkTime = 15.0f;
    static constexpr uint32_t kCodeLongBerserker = 177, kCodeLongLeech = 178;  // byte 22 bits 1 and 2
    static constexpr uint32_t kCodeFastShine = 179;                            // byte 22 bit 3
    static constexpr uint32_t kCodeWideBigBomb = 175;                          // byte 21 bit 7
    // Standing in a smoke cloud covers the hero (not while he stands, state 44): hits are turned away as while
    // hurt, for 1.5 s after he leaves it.
    void RefreshSmokeCover();
    static constexpr int32_t kSoundCoverEnding = 319, kSoundCoverEnd = 318;
    static constexpr int32_t kCoverPalette = 7, kCoverEndingPalette = 8;
    // The 19 words of the alchemist's movement, and the heavy armour's.
    static const float kPlagueMovementTuning[kTuningCount];
    static const float kPlagueHeavyMovementTuning[kTuningCount];

    PlagueOstrel(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale,
                 int32_t playerIndex);
    ~PlagueOstrel() override;

    // The maximum magic by the save's magic upgrades: 50, 75 with one, 100 with two or more; current magic is
    // kept. With updateHud the HUD's meter marks the new maximum and sparkles there.
    void RefreshMaxMagic(bool updateHud);

    // The magic cost of the equipped arcana (word 4 of the save's equipment): 0 while magic is free, for an
    // item outside the arcana and while the arcana's name code is active; at most 25 in outfit 6.
    int32_t GetArcanaCost() const;

    float ChargeThreshold() const;
    // The animation speed of the throws: 3 or 2 under the fast challenges, else 1.
    float GetChallengeSpeedFactor() const;

    // The kind of the equipped part in the save's equipment word (0 casing, 1 powder, 2 fuse): the last row of the
    // part table with that item, 0 for none.
    static int32_t EquippedKind(uint32_t word);
    // A random kind among the owned parts of the part table's six rows from firstRow (the given kind for none).
    static int32_t OwnedKind(uint32_t firstRow, int32_t kind);
    // How many bombs of the powder may live at once (3 for every powder under the pandemonium armour).
    int32_t BombLimit(int32_t powderKind) const;
    // With the remote fuse and the powder's limit reached (never for the component powder, nor right after a
    // detonation): the next press sets the remote bombs off instead of throwing.
    bool GetRemoteLimitReached() const;
    // Assembles the bomb of the equipped parts at the throw point and throws it (air: from state 78).
    void ThrowBomb(const qzVec3& markerOffset, int32_t air);
    bool IsBursting() const { return m_burstSpeed != 0.0f; }
    // The sub-weapon button: the equipped arcana's state, paid in magic; refused while the meter is exhausted or
    // empty (a free arcana still works on an empty meter and exhausts it).
    void UseSubWeapon(int32_t id) override;
    // The blast of an arcana bomb: 0 a cross of big explosions, 1 a smoke poof, 2 a row of three small blasts,
    // 3 the fish bomb's column.
    static void SpawnSpecialBombBurst(int32_t kind, const qzVec3& position, qzEnv* env, float facing, float zOffset,
                                      float depth, int32_t attackKind);
    // The jet's gravity ramp (to -128 over 0.15 s) and the momentum's drive, stop at a wall and slow fade.
    void UpdateBurstMotion(bool rampGravity, bool horizontal, float dt);
    // The goo armour throws a strong enough jet back off a wall (state 74 again, the momentum reversed).
    bool TryGooWallBounce();
    // The frost burst leaves ice balls behind it, faster while the momentum is near full.
    void DropIceBalls(float dt);
    // Idle in a dance: its intro, the dance, the awkward one, or the idle-down pose it starts from.
    bool IsDancing() const;

    // Replaced operations of the hero.
    void StartAttack() override;
    void UpdateControl(float dt) override;
    void PostUpdate(float dt) override;
    void UpdateScreenTransition(float dt, bool active, const qzVec3& from, const qzVec3& to, float t) override;
    uint32_t GetHitTypeFor(const HitInfo& hit) override;
    int32_t GetSubWeapon(bool ignore) override;
    void SetSubWeapon(int32_t id, bool requireOwned, bool clear, bool save) override;
    bool HasAnyRelic(bool ignore) override;
    bool HasRelic(int32_t id) override;
    bool IsOnLadder() const override;
    bool TryChargeAttack(float heldTime) override;
    void ClearActionFlags() override;
    bool IsInAttackStartWindow() const override;
    void GetKnockbackVector(qzVec3& out, bool strong) const override;
    void UpdateRunInput() override;
    void ResetRunFlag() override;
    void ApplyArmour() override;
    void RefreshPalette() override;
    void OnDamaged(HitInfo& hit) override;
    void OnKilled(HitInfo& hit) override;
    void OnRepelled(HitInfo& hit) override;
    void OnAttackLanded(CombatCore* victim, uint32_t responseFlags) override;
    void OnStateEnter() override;
    void OnStateUpdate() override;
    void OnStateExit() override;

    // Members in the order of the class's layout.
    float m_burstPower = 20.0f;
    float m_burstSpeed = 0.0f;  // signed; nonzero while bursting
    float m_burstRampTime = 0.0f;
    float m_iceBallTimer = 0.0f;
    uint8_t m_bombReleased = 0;
    uint8_t m_throwStartGrounded = 0;
    uint8_t m_maxBombs = kMaxBombsAtStart;
    uint8_t m_groundThrowCount = 0;
    uint8_t m_airThrowCount = 0;
    PaletteAnimComponent* m_pPalette = nullptr;  // null without a palette table (tools, bare tests)
    qzVec3 m_prevMove;
    int32_t m_drinkPalette = 0;
    float m_smokeCoverTimer = 0.0f;
    float m_magicRegenTimer = 0.0f;
    float m_glowPulseTimer = 0.0f;
    float m_sparkleTimer = 0.0f;
    float m_hoverTimer = 0.0f;
    float m_leechTimer = 0.0f;
    float m_burstHoldTimer = 0.0f;
    float m_gooBounceWindow = 0.0f;
    uint8_t m_gooBounceCount = 0;
    uint8_t m_gooFloorBounced = 0;
    int32_t m_surgeSparkCount = 0;
    uint8_t m_bMagicExhausted = 0;  // magic ran out through an arcana: refill mode (the HUD shows it overheated)
    int32_t m_burstKind = 0;
    PlagueBombManager m_bombManager;
    uint8_t m_slashIndex = 0;
    uint8_t m_ornateJumpCount = 0;
    uint8_t m_bSurgeBounce = 0;
    float m_airTime = 0.0f;  // -1 once achievement 58 was unlocked: the count ends for this hero object
    PickupMagnet m_pickupMagnet{this, 11.2f};
    uint8_t m_gooSparkleCount = 0;
    float m_paletteTimer = 0.0f;
    qzTween m_flashTween;
    int32_t m_pandemoniumPalette = kBasePalette;
    AfterImage* m_pAlchemistTrail = nullptr;  // only under the after-image challenge modifier
    RunningWaveDriver m_runningWave{this};
    uint8_t m_pandemoniumOn = 0;
    uint8_t m_heavy = 0;
    float m_leechSparkleTimer = 0.0f;
    qzTween m_riseTween;       // the surging staff's climb
    qzEntityRef m_slashEffect;  // the bladed staff's slash, which follows the hero
    uint8_t m_arcanaStep = 0;   // a drink's one-off moments already passed
    float m_appearTime = -1.0f;  // the appearance's puff (32), -1 before it
    int8_t m_barrelRising = -1;  // the barrel launch's drawing set for rising (1) or falling (0), -1 not yet

private:
    // A challenge modifier, read as a name code.
    static bool IsCodeActive(uint32_t code);
    static bool IsThrowState(int32_t state);
    // The burst's horizontal power: 20, 30 under the strong-burst challenge, doubled under the double one.
    void ResetBurstPower();
    bool IsFacingMomentum() const;
    bool IsWallAhead(float direction) const;
    // The palette on the main animation alone (the jet's and the repel's colours).
    void ShowPalette(int32_t paletteId);
    // The jet's and the repel's glow, growing at rate per second; its end restores the armour's colours.
    bool IsSpinGlowing(bool fromStart) const;
    void Glow(float rate, float dt);
    void EndGlow();
    // The puff the hero vanishes and appears in.
    void SpawnScenePoof(int32_t sound);
    void SpawnGooSplash();
    // The additions to the base states: 32 replaces the base's entry; the update answers whether it replaced
    // the base's, the exit whether it was handled.
    bool EnterBaseStateInstead(int32_t state);
    void EnterBaseStateAdditions(int32_t state, uint8_t airJumpsBefore);
    bool UpdateBaseStateAdditions(int32_t state);
    bool ExitBaseStateAdditions(int32_t left, int32_t entered);
    void UpdateDance();
    void EndLeech();
    void ShakeCamera(float intensity);
    void EnterBurstState(int32_t state);
    void SpawnBurstEffect();
    bool UpdateBurstState(int32_t state, float dt);
    void UpdateFallMomentum(float dt);
    bool TryGooFloorBounce();
    void UpdateJumpMomentum(float dt);
    void EnterThrow(int32_t state);
    // The item-use count, and the stage's bomb count with a bomb.
    static void CountItemUsed(bool bomb);
    void SetThrowFlags();
    void FinishAction(float frameTime);
    void EnterArcana(int32_t state);
    bool UpdateArcana(int32_t state, float dt);
    bool ExitArcana(int32_t left, int32_t entered);
    void UpdateArcanaEffects(int32_t state, float dt);
    void ReleaseArcanaBomb(int32_t state, const qzVec3& marker);
    void UpdateDrink(int32_t state);
    void UpdateVat(float dt);
    void UpdateSurgingStaff(float dt);
    void SpawnSurgeSpark(float facing);
    void UpdateBladedStaff(int32_t state, float dt);
    bool IsGroundBelow() const;
    void EndDrinkEffect(int32_t palette);
    void UpdateThrow(int32_t state, float dt);
    void TurnTowardHeldDirection();
    PlagueBomb* LaunchBomb(const qzVec3& at, const qzVec3& heroAt, const qzVec3& velocity, int32_t casing,
                           int32_t fuse, int32_t powder, int32_t air);
    void UpdateChargeGlow();
    void UpdateMagic(float dt);
    void UpdateAirTime(float dt);
    void UpdateSparkleTrail(float dt);
    void SpawnTrailSparkles();
    void UpdateArmourVisuals(float dt);
    void RunDownSmokeCover(float dt);
    void UpdatePandemonium(float dt);
    void RerollLoadout();
    void UpdateGooSparkles();
    void ContinueRunAfterBurst();
    void CounterHit(const HitInfo& hit);
    // Puts the palette on the main animation and as the palette effects' base.
    void InstallPalette(int32_t paletteId);
    void SetKeyboardLight();
    int32_t DrawPandemoniumPalette() const;
};
