#pragma once
// The reaper, player type 2: attires, the darkness meter and its curios, slashes and the dash slash towards
// targets, rails and wall climbing. Its own states run from 72 to 135 (VorozerOstrelStates.cpp); the dash-slash
// targeting is in VorozerOstrelDash.cpp.
#include <cstdint>
#include <vector>

#include "heroes/SoulShotLauncher.h"
#include "player/Player.h"
#include "player/PlayerSpawnSlots.h"
#include "qzCameraShake.h"
#include "qzTween.h"

class Projectile;
class AfterImage;
class HUD;
class PaletteAnimComponent;
class ShadowAfterImage;
class qzTexture;

class VorozerOstrel : public Player {
public:
    static constexpr uint32_t kBankRow = 42;
    static constexpr int32_t kBasePalette = 391;
    static constexpr int32_t kAfterImagePalette = 441;
    static constexpr int32_t kMovementSoundA = 688, kMovementSoundB = 713;
    static constexpr float kFallLimit = -27.0f;
    static constexpr float kRecoilScale = 7.0f;
    static constexpr uint32_t kConstructionStateFlags = 0x1080;
    static constexpr float kIdleDownDelay = 0.6f;
    static constexpr float kDanceDelay = 1.5f;
    static constexpr float kRiskMaxHealth = 8.0f;
    static constexpr float kRiskCombinedMaxHealth = 52.0f;
    static constexpr float kCombinedDamageScale = 16.0f;
    static constexpr float kExtraBodyValue = 0.5f;
    static constexpr uint32_t kUnbuiltState = 136;

    // The reaper's movement table: 18 floats in the base's order, then the flag bytes 1 and 10.
    static const float kMovement[kTuningCount];

    enum Attire : uint8_t {
        kAttireNormal = 1,
        kAttireStriker = 2,
        kAttireRail = 3,
        kAttireRisk = 4,
        kAttireClemency = 5,
        kAttireGarish = 6,
        kAttireGuest = 7,
    };
    // Attire flag bits.
    enum : uint32_t { kAttireFancyIdle = 0x1, kAttireRiskWorn = 0x2, kAttireRegenerates = 0x4 };

    enum : int32_t {
        kFirstHeroState = 72,
        kStateSlash = 72,
        kStateAirSlash = 73,
        kStateLadderSlash = 74,
        kStateChargeSlash = 75,
        kStateChargeSlashGround = 76,
        kStateDashSlash = 77,
        kStateDashSlashCharged = 78,
        kStateDashSlashSpin = 79,
        kStateDashSlashLand = 80,
        kStateLuanDashHit = 81,
        kStateSickleThrow = 84,
        kStateScytheWheel = 85,
        kStateDeathTouch = 86,
        kStateHealingSkull = 87,
        kStateSoulLantern = 88,
        kStateMirror = 89,
        kStateReboundStone = 90,
        kStateFeather = 91,
        kStateWallClimb = 82,
        kStateWallClimbHop = 83,
        kStateBlinkSlash = 92,
        kStateTimeSlow = 93,
        kStateSkeletonSummon = 94,
        kStateSkeletonDismiss = 95,
        kStateCaltrops = 96,
        kStateRailGrind = 97,
        kStateRailSlide = 98,
        kStateRescueHit = 99,
        kStateRescueTeleportIn = 100,
        kStateRiskTransform = 101,
        kStateWallLetGo = 102,
        kStateLocketSeat = 103,
        kStateLocketSeatStory = 104,
        kStateLocketSeatOutro = 105,
        kStateScriptDeath = 106,
        kStateThrowCoin = 130,
        kStateKissed = 131,
        kStateKissedRecover = 132,
        kStateSpecialHurt = 133,
        kStateArmsCrossed = 134,
        kStateCurioSpin = 135,
        kLastHeroState = 135,
    };

    // Name codes the class reads.
    enum : uint32_t {
        kNameCodeRunFast = 161,
        kNameCodeRunFaster = 162,
        kNameCodeRecoilDouble = 163,
        kNameCodeRecoilQuadruple = 164,
        kNameCodeSlashRateMid = 167,
        kNameCodeSlashRateHigh = 168,
        kNameCodeChargeFree = 233,
        kNameCodeGuestLook = 235,
        kNameCodeFastRails = 242,
        kNameCodeRailSlide = 243,
        kNameCodeRisk = 245,
    };

    VorozerOstrel(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale,
                  int32_t playerIndex);
    ~VorozerOstrel() override;

    // The reaper grinds rails: the rider's listener searches the stage's rails with a foot box over the bottom
    // 0.8 of its controller (as wide as the body), and runs at double speed under name code 242. A rider without
    // a controller gets the listener enabled but idle.
    static void SetUpRailRiding(Player& rider);
    static constexpr float kRailFootHalfHeight = 0.4f;

    // The maximum darkness by the save's darkness upgrades (40, and 20 more for each up to three), and a full
    // meter. In the combined-meter mode the meter follows health instead, so only the refill is asked. With
    // updateHud the HUD's meter is asked to show it.
    void RefillDarkness(bool updateHud);
    // The capacity the reaper is built with: as RefillDarkness, except that a challenge keeps a maximum the
    // base did not leave at its default of 50.
    void SetUpDarknessCapacity();

    // Whether the current curio costs more than the reaper has: in the combined-meter mode only the curios of
    // slots 20 to 22, paid with health; otherwise with darkness, nothing while magic is free.
    bool IsCurioUnaffordable() const;
    // Darkness in and out. In the combined-meter mode health is the meter: pickups add health (30 and 60 swap
    // their worth, others count half again), a spend never empties it, and a curio costs half.
    void AddMagic(int32_t n) override;
    void SpendMagic(int32_t n) override;
    void SpendAbilityCost(int32_t id) override;
    // The meter's own motion, every control and transition step: the regenerating attire refills darkness a
    // point at a time; the combined meter drains (or with that attire refills) while the hero plays.
    void UpdateDarknessRegen(float dt);
    void UpdateScreenTransition(float dt, bool active, const qzVec3& from, const qzVec3& to, float t) override;
    void ClearActiveEffects() override { DestroyMirror(); }

    // Replaced operations of the hero.
    void Translate(const qzVec3& offset) override;
    void UpdateControl(float dt) override;
    uint32_t GetHitTypeFor(const HitInfo& hit) override;
    bool WantsIdleDown(float idleTime) override;
    void StartIdleDown() override;
    void EndIdleDown() override;
    bool CanTakeHealthUpgrade() override { return (m_attireFlags & kAttireRegenerates) == 0; }
    bool IsInIntroState() const override;
    bool IsDashSlashing() const override;
    void StartAttack() override;
    bool TryChargeAttack(float heldTime) override;
    void ClearActionFlags() override;
    bool TrySavePitFall() override;
    bool IsVulnerable() const override;
    void StartSpecialHurt() override { RequestState(kStateSpecialHurt); }
    void SelectSubWeapon() override;
    void GetKnockbackVector(qzVec3& out, bool strong) const override;
    void ApplyMovementTuning() override;
    void SetVisible(bool show) override;
    void UpdateSubWeapon(float dt) override;
    void RefreshPalette() override;
    void AddExternalVelocity(float x, float y) override;
    void ResetRunFlag() override;
    void UpdateRunInput() override;
    void ApplyArmour() override;
    void OnDamaged(HitInfo& hit) override;
    void OnKilled(HitInfo& hit) override;
    // Contacts: goo and hard landings, and lava that hurts instead of killing with the Clemency attire.
    void OnContactBegin(const qzContactInfo& contact) override;
    bool AllowPassThrough(const qzContactInfo& contact) override;
    // The state frame: the reaper's own states 72 to 135 (slashes and the dash slash, the curios, rails, walls and
    // the scripted states), a few reaper rules for base states, the base's rules for the rest.
    void OnStateEnter() override;
    void OnStateUpdate() override;
    void OnStateExit() override;
    void EnterBaseState(int32_t state);
    void UpdateBaseState(int32_t state, float dt);
    void EnterHeldPose();
    void UpdateSpecialIdle(float dt);
    bool FloorAt(float side) const;
    static constexpr uint32_t kLevelCollision = 0x8285;
    static constexpr int32_t kStateHurt = 8;  // the base hurt: it ends a rail slide's boost
    static constexpr float kBounceGrabSpeed = 6.0f;
    // The value written to the state-flag word on entering an own state; -1 where the word is kept.
    static int64_t EntryFlags(int32_t state, bool grounded);
    // A dash slash's hit: the pause, the spin after it, immunity against the victim.
    void OnAttackLanded(CombatCore* victim, uint32_t responseFlags) override;

    // Dash-slash targeting: the per-frame scan of the combat manager's defence shapes for something the dash
    // slash could strike, the glow over it, and the grace a lost target keeps.
    void FindDashSlashTarget(float dt);
    void ShowDashSlashGlow(bool newTarget, bool up, const qzVec3& centre, float aimX, const qzVec3& halfExtents);
    void HideDashSlashGlow();
    bool IsDashGlowVisible() const;
    void StartDashSlash();
    // Rising or falling (variant 0 or 1; -1 by state 6 or 7), aimed by the locked target.
    void PlayAirAnim(int32_t variant);
    // With the Garish attire the running idle, run and idle-down sequences take their fancy form.
    void ApplyFancyAnims();
    void SetLaunch(int32_t kind, float speed);
    // With the Garish attire the trail takes the body's palette; otherwise a running trail stops shortly.
    void RefreshAfterImagePalette();
    static constexpr float kAfterImageStop = 0.13333334f;
    // At or beyond the view's side edge in that direction.
    bool PastCameraEdge(float direction) const;
    void ClearLaunch();

    // The curios (VorozerOstrelCurios.cpp): the use decision, the states 84 to 96 and their common motion.
    static bool IsCurioState(int32_t state) { return state >= kStateSickleThrow && state <= kStateCaltrops; }
    void UseSubWeapon(int32_t id) override;
    // The per-step motion of a curio state: the use animation follows the body between ground and air; with
    // finished the state ends (idle on the ground, the fall in the air).
    void EndCurioUse(bool finished);
    // Turns to a held direction and sets the state flags for moving on under a curio.
    void FaceInputAndSetMoveFlags();
    // Where a blink lands beside the locked dash target; the reaper's own position without one.
    qzVec3 FindBlinkSlashTarget() const;
    void DestroyMirror();
    void UpdateMirrorUpkeep();
    // Each slash made beside the mirror pays the mirror's price again.
    void DrainMirror(int32_t state);
    // The saved level of a curio, and whether it is upgraded (level 1 or more).
    uint32_t CurioLevel(int32_t id) const;
    bool CurioUpgraded(int32_t id) const { return CurioLevel(id) >= 1; }
    int32_t GetHealingSkullPalette() const { return CurioUpgraded(16) ? 421 : 420; }
    int32_t GetScytheWheelPalette() const { return CurioUpgraded(14) ? 444 : 443; }
    int32_t GetDeathTouchPalette() const { return CurioUpgraded(15) ? 426 : 425; }
    int32_t GetLanternPalette() const { return CurioUpgraded(17) ? 424 : 423; }
    void EnterCurio(int32_t state);
    void UpdateCurio(int32_t state, float dt);
    void ExitCurio(int32_t left, int32_t entered);
    // The "projectile" mark of the body's animation, on this frame or the one before (a long frame may step
    // over it); true once per use.
    bool ProjectileFrame();
    // The healing skull falls from the hand: the empty husk once its health was given, else the full skull.
    void DropSkull(const qzVec3& at, bool empty);
    uint8_t m_curioReady = 1;  // 0 while most curio states run
    uint8_t m_thrown = 0;      // the object of this use exists
    uint8_t m_skullConsumed = 0;
    uint8_t m_clawHit = 0;
    uint8_t m_clawShot = 0;
    uint8_t m_overlayPendingHide = 0;
    uint8_t m_blinkMoving = 0;
    qzTween m_blinkTweenX;
    qzTween m_blinkTweenY;
    qzVec3 m_blinkStart;
    qzVec3 m_blinkTarget;

    bool IsAttire(uint8_t attire) const { return m_armour == attire; }
    bool Playing(const char* sequence) const;

    PlayerSpawnSlots m_spawnSlots;
    SoulShotLauncher m_soulShotLauncher;
    AfterImage* m_afterImage = nullptr;
    qzAnimComponent* m_curioOverlay = nullptr;
    qzAnimComponent* m_auraOverlay = nullptr;
    qzAnimComponent* m_dashGlow[2] = {};
    PaletteAnimComponent* m_paletteAnim = nullptr;
    qzCameraShake m_cameraShake;
    ShadowAfterImage* m_mirror = nullptr;
    qzTexture* m_darknessPalettes[6] = {};
    // The extra body: a box the reaper owns beside the controller (its contacts come to this listener).
    qzPhysicsComponent* m_extraBody = nullptr;
    float m_extraBodyValue = 0.0f;

    uint32_t m_attireFlags = 0;
    uint8_t m_lavaSafe = 0;
    uint8_t m_lavaKills = 1;
    qzVec3 m_bounceDirection;
    uint8_t m_combinedMeter = 0;
    float m_meterTimer = 0.0f;
    uint8_t m_airCurioUsed = 0;
    uint8_t m_mirrorWarning = 0;  // darkness is running short of the mirror's upkeep
    // Meter refreshes asked of the HUD (its meter reads the maximum when it comes).
    uint32_t m_meterRefreshes = 0;

    // Sound events of the slashes and the dash.
    enum : int32_t {
        kSoundSlash = 691,
        kSoundSlashRegen = 697,
        kSoundChargedSlash = 663,
        kSoundDashSlash = 327,
        kSoundDashHit = 324,
        kSoundDashKill = 370,
        kSoundSpin = 690,
        kSoundDashLand = 305,
        kSoundNewTarget = 226,
        kSoundDeath = 687,
    };
    static constexpr uint32_t kAchievementChainedDashes = 78;
    static constexpr uint32_t kDashStatistic = 4, kChainedDashStatistic = 5;
    static constexpr float kDashGrace = 0.033333335f;
    static constexpr float kDashReach = 7.2f;
    static constexpr float kDashSlope = 0.75f;
    static constexpr float kBelowThreshold = 0.6f;
    static constexpr float kReachMarginX = 2.0f, kReachMarginY = 1.7f;
    static constexpr float kWideGlow = 2.24f;

    uint8_t m_attackStarted = 0;
    uint8_t m_dashTargetLocked = 0;
    uint8_t m_dashTargetUp = 0;  // the locked dash goes up
    qzVec3 m_dashTarget;
    qzVec3 m_dashTargetHalfExtents;
    float m_dashTargetTop = 0.0f;
    CombatCore* m_dashTargetId = nullptr;
    float m_dashAimX = 1.0f;
    float m_dashGraceTime = 0.0f;
    uint8_t m_dashGraceUsed = 0;
    float m_dashHitPause = 0.0f;
    uint8_t m_dashHitFlag = 0;
    uint8_t m_dashFlipAfterPause = 0;
    uint8_t m_dashHitBit20 = 0;
    uint8_t m_luanSpin = 0;
    uint8_t m_glowShown = 0;
    uint8_t m_glowParts = 0;
    float m_stateTimer = 0.0f;
    float m_spinDir = 1.0f;
    uint8_t m_ceilingBumped = 0;
    uint8_t m_giantBattle = 0;
    uint8_t m_spinJumpPending = 0;  // the next jump spins (the tower hub's keeper sets it)
    qzTween m_stateTween;
    qzVec3 m_dashStart;
    qzVec3 m_dashBounceFacing;
    int32_t m_dashChainCount = 0;
    int32_t m_launchKind = 0;
    float m_launchSpeed = 0.0f;
    float m_launchTime = 0.0f;
    float m_kickSpeed = 0.0f;
    uint32_t m_railTrickBits = 0;
    uint32_t m_slideWord = 0;
    uint8_t m_wallClimbCount = 0;
    uint8_t m_gooLanding = 0;
    uint8_t m_hardBlockLanding = 0;
    uint8_t m_pitSaveUsedSafePoint = 0;
    uint8_t m_musicRestart = 0;
    uint32_t m_groundFlags = 0;  // the floor's categories, kept a tenth of a second after leaving it
    float m_groundFlagsTime = 0.0f;
    uint8_t m_sandFall = 0;

    uint8_t m_guestLookOff = 0;
    float m_specialDanceTime = 0.0f;
    uint8_t m_specialDanceOn = 0;
    float m_slashRate = 1.0f;
    float m_recoilScale = kRecoilScale;
    qzVec3 m_recoilVelocity{-10.0f, 24.0f, 0.0f};
    // The state vectors the states keep (a hit point, a held position, a pivot); they move with the world.
    qzVec3 m_stateVectors[3];
    float m_stateFloat = 0.0f;
    uint8_t m_tuned = 0;

    // Rails, walls, the rescue and the scripted states (VorozerOstrelRails.cpp, VorozerOstrelScripted.cpp).
    // Each frame hook answers false for a state outside these families.
    static bool IsRailWallOrScriptedState(int32_t state);
    bool EnterRailWallOrScripted(int32_t state);
    bool UpdateRailWallOrScripted(int32_t state, float dt);
    bool ExitRailWallOrScripted(int32_t left, int32_t entered);
    // The rail and wall hooks of the contact step, after the base's.
    void UpdatePhysicsContacts(float dt) override;
    // A launch's steering and drag in the air, and its hand-over to the run.
    void UpdateLaunchAirControl(float dt);
    // The rail animation for a slope row (0 flat, 1 up, 2 down) and a push column (0 none, 1 on, 2 back).
    static const char* RailAnim(int32_t row, int32_t column, bool downHeld);
    static int32_t SparkPeriod(int32_t column);
    // The jump state's entry after a rail (launch kinds 1 and 2) or a wall (from 82).
    void EnterLaunchJump();
    // The fall's entry: a rail jump keeps its trick; a wall may be grabbed.
    void EnterLaunchFall();
    // The reaper's rules for the base's stage intro (31, 32), arrival (29) and victory (35)
    // (VorozerOstrelIntro.cpp); each answers false for any other state.
    bool EnterIntroOrVictory(int32_t state);
    bool UpdateIntroOrVictory(int32_t state);
    bool ExitIntroOrVictory(int32_t left, int32_t entered);
    void UpdateTowerIntroSpin();
    // Every lightning area of the stage that is not yet at rest is sent to rest (its state 3).
    static void TriggerLightningAreas();
    bool EnterScripted(int32_t state);
    bool UpdateScripted(int32_t state, float dt);
    bool ExitScripted(int32_t left, int32_t entered);
    static constexpr uint32_t kWallClimbStatistic = 11;
    // The slash wave: ahead of the blade at 16 along the facing, plus the rail's speed (from a rail) or a rail
    // launch's. Null without an environment.
    Projectile* SpawnSlashProjectile(bool fromRail);
    // A held soul-lantern volley flies forward (at 14 while the facing is locked, else at its own speed).
    void FireSoulShots();
    // A short breaker below the feet (0.1 behind, 2.3 down, plus the offset); a zero size is (1, 1, 0).
    Projectile* SpawnBlockBreaker(const qzVec3& offset, const qzVec3& size);
    // A breaker under the feet at a jump off breakable ground (or the ground just left).
    void BreakGroundUnderfoot();
    // The upgraded claw's slash, flying on from the lunge with the reaper's attack.
    Projectile* SpawnClawProjectile();
    // The aura overlay on a bank and sequence (palette id, -1 for the bank's own), shown or hidden.
    void PlayAura(const char* bank, const char* sequence, int32_t loops, int32_t palette, bool visible);
    // The guest look (body-swap variant 2) draws some curio effects from their own banks.
    bool GuestSuit() const;
    // The dust of a kick off a wall at the offset (x toward the facing), turned as the hero.
    void SpawnKickOff(float aheadX, float y);
    static constexpr const char* kSlashProjectileBank = "playerVorozer/slashProjectile.anb";
    static constexpr const char* kKickOffBank = "effects/flipSpak.anb";
    // The stage's darkness step the locket seat raises (6) and lets fall back (to 0).
    void SetStageDarkness(int32_t step);
    // Whether the locket seat is the long one that darkens the stage.
    bool LocketTellsStory() const;
    // The HUD's palette rows of darkness steps 0 to 6, toward sepia.
    static constexpr int32_t kDarknessHudPalettes[7] = {450, 586, 587, 588, 589, 590, 451};
    // The six darkness palettes go to the render device's deferred delete (deleted at once without one).
    void ReleaseDarknessPalettes();
    // This player's HUD, null without one.
    HUD* OwnHud() const;
    void RefreshHudPalettes();
    // While a state wants it: bursts of kSpriteShakeBurst with the sprite's x at random in [-amplitude,
    // amplitude], rests of a random length in [minPause, maxPause] between them.
    void UpdateSpriteShake(float amplitude, float minPause, float maxPause, float dt);
    static constexpr float kSpriteShakeBurst = 0.075f;
    float m_spriteShakeTimer = 0.0f;
    float m_spriteShakeBurst = 0.0f;
    // The claw's and the wheel's overlay is drawn black while the body shows as a silhouette.
    void UpdateCurioOverlayColour();

    float m_slideBoost = 0.0f;
    uint32_t m_modifierBits = 0;  // movement modifiers: bit 0 higher jumps, bit 3 the launch carries on landing
    float m_awayHoldTime = 0.0f;
    float m_hopLift = 0.0f;
    float m_wallRise = 0.0f;  // the climbed wall's upward speed in the last climbing frame
    float m_boostTimer = -1.0f;
    uint8_t m_kickSoundPlayed = 0;
    uint8_t m_facingLocked = 0;  // the states hold the facing (turning and the soul shots read it)
    uint8_t m_sparkBurst = 0;       // sparks made by the ride (entry and periodic)
    int32_t m_railColumn = 0;
    int32_t m_frameCounter = 0;
    // The rescue and the scripted moves.
    float m_rescueShakeTimer = 0.0f;
    uint8_t m_rescueStep = 0;
    qzVec3 m_moveFrom, m_moveTo;
    qzTween m_moveTweenX, m_moveTweenY;
    float m_locketCountdown = 0.0f;
    int32_t m_locketDarkness = 0;
    int32_t m_stageDarkness = 0;
    uint8_t m_pendingStory = 0;
    uint8_t m_coinsThrown = 0;
    uint8_t m_introPlayed = 0;
    uint8_t m_locketSeated = 0;
    // The coins one ThrowCoin made, in order (left to the environment's root).
    std::vector<qzEntity*> m_thrownCoins;

private:
    void EnterSlash(int32_t state);
    void UpdateSlash(int32_t state, float dt);
    void UpdateLadderSlash(int32_t state);
    void UpdateChargeSlash(float dt);
    void EnterDashSlash(int32_t state);
    void UpdateDashSlash(float dt);
    void EnterDashSpin();
    void UpdateDashSpin(float dt);
    void EnterDashLand();
    void UpdateDashLand(float dt);
    void CountDashSlash();
    void ResumeGarishTrail(float enableAt);
    void PlayGlowPart(qzAnimComponent* part, const char* intro, const char* loop, bool newTarget);
    void ChargeGlow(float dt);
    void BuildExtraBody(const qzVec3& position);
    qzAnimComponent* AddOverlay(float depthOffset, const char* bank, bool followBody);
};
