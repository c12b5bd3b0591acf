#pragma once
// The crowned hero, player type 3: the scepter swings (standing, jumping, on a ladder, the four-step rapid
// attack), the charged shoulder bash with its start, skid and impact, the spin attack that follows a bash and
// bounces off enemies, the bottle throw, the propeller rat that lifts him out of a pit, and the seven card-ability
// categories (won in the card game, kept by the session) that change these moves, his health and defences.
#include <cstdint>

#include "objects/PickupMagnet.h"
#include "player/Player.h"
#include "player/PlayerSpawnSlots.h"
#include "qzHashString.h"
#include "qzTween.h"

class NPCTalkComponent;
class PaletteAnimComponent;
class Projectile;
struct qzConsoleArgs;

class KingOstrel : public Player {
public:
    static constexpr uint32_t kBankRow = 36;
    static constexpr int32_t kBasePalette = 414;
    static constexpr int32_t kAfterImagePalette = 415;
    static constexpr int32_t kSubWeapon = 8;
    static constexpr uint32_t kBottlesAtStart = 10;
    static constexpr float kMagnetRadius = 6.8f;
    static constexpr float kChargeTime = 0.43333334f, kQuickChargeTime = 1.0f / 6.0f;
    static constexpr float kRunSpeed = 9.5f;
    static constexpr float kBashSpeed = 25.0f, kBashSettledSpeed = 15.0f;
    static constexpr float kBashFullSpeedTime = 0.3f, kBashEaseTime = 0.1f;
    static constexpr float kSpinRiseSpeed = 35.0f;
    static constexpr int32_t kCardGameNearby_Max = 8;
    static constexpr int32_t kBottleMoneyCost = 250;
    static constexpr const char* kCommandName = "setabl";

    // Card-ability categories (the session keeps a level 0 to 4 for each).
    enum Category : int32_t {
        kHealth = 0,
        kScepter = 1,
        kSpin = 2,
        kBash = 3,
        kJuice = 4,
        kSafety = 5,
        kFancy = 6,
    };
    struct AbilityRow {
        int32_t id;
        int32_t category;
        int32_t level;
    };
    static const AbilityRow kKingAbilityTable[30];

    enum : int32_t {
        kStateSwing = 72,
        kStateLadderSwing = 73,
        kStateBash = 74,
        kStateBashUp = 75,
        kStateBashSkid = 76,
        kStateAirBashStop = 77,
        kStateBashStart = 78,
        kStateBashUpStart = 79,
        kStateBashImpact = 80,
        kStateSpin = 81,
        kStateSpinSpring = 82,
        kStateBottle = 86,
        kStateRapid = 87,
        kStateSpinLand = 88,
        kStateRatLift = 89,
        kStateRatHover = 90,
    };
    // Challenge modifiers, read as name codes (byte b, bit k is code 8b + k).
    enum : uint32_t {
        kCodeQuickCharge = 217,  // byte 27 bit 1
        kCodeNoSubWeapon = 232,  // byte 29 bit 0
    };
    // The upward ready pose has no name in the bank, only this hash.
    static constexpr uint32_t kUpReadyHash = 0x43725672u;
    static constexpr uint32_t s_idleSequenceHash = qzHashStringConst("idle");
    static constexpr uint32_t s_idleReadySequenceHash = qzHashStringConst("idleReady");

    static const float kKingMovementTuning[kTuningCount];
    static const HitDesc kKingSwingHit, kKingBashHit, kKingBashHit2, kKingSpinHit, kKingBeamHit, kKingShockwaveHit,
        kKingRapidHit;

    KingOstrel(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale, int32_t playerIndex);
    // The hero's bank (anim-bank row 36) for the player.
    static const char* BankPath(int32_t playerIndex);
    ~KingOstrel() override;

    // Card abilities.
    bool IsAbilityActive(int32_t abilityId) const;
    static int32_t Level(int32_t category);
    bool HasLevel(int32_t category, int32_t level) const { return Level(category) >= level; }
    // Max health by the health level: 12, 14, 16, 20 for levels 1 to 4, else 8; health is clamped to it.
    void UpdateMaxHealth();
    // The console command "setabl [category] [level]".
    void SetAbilityCommand(const qzConsoleArgs& args);

    float ChargeThreshold() const;
    bool IsChargeReady() const;
    void UpdateChargePalette();
    void SetCardGameNearby(NPCTalkComponent* talk, bool near);
    void GetPlayerColour(uint8_t out[4]) const;

    // Bash momentum and spin glide (shared by several states).
    bool IsBashMomentumActive() const { return m_bashTween.m_t != 1.0f || m_bashSpeed != 0.0f; }
    void StopBashMomentum();
    void ClearBashMomentumGravity();
    void UpdateBashMomentum(float dt, bool stopAtWall, bool manageRunFlag);
    bool IsGlideActive() const { return m_glideTime >= 0.0f; }
    void StopGlide();
    void UpdateGlide(float dt);

    // Projectiles and effects.
    static void FireBeam(KingOstrel* hero);
    static void SpawnLandingShockwaves(KingOstrel* hero);
    static void SpawnWallShockwaves(KingOstrel* hero, bool missed);
    static void SpawnCeilingShockwaves(KingOstrel* hero, bool missed);
    void ReleaseRat();

    // Replaced operations of the hero.
    void UpdateControl(float dt) override;
    void PostUpdate(float dt) override;
    void UpdateScreenTransition(float dt, bool active, const qzVec3& from, const qzVec3& to, float t) override;
    bool IsBounceAttacking() const override { return GetState() == kStateSpin; }
    void StartAttack() override;
    bool TryChargeAttack(float heldTime) override;
    void UseSubWeapon(int32_t id) override;
    bool TrySavePitFall() override;
    void ApplyMovementTuning() override;
    void RefreshPalette() override;
    void ResetRunFlag() override;
    void ApplyArmour() override { RefreshPalette(); }
    void OnDamaged(HitInfo& hit) override;
    void OnAttackLanded(CombatCore* victim, uint32_t responseFlags) override;
    void OnStateEnter() override;
    void OnStateUpdate() override;
    void OnStateExit() override;

    // Members in the order of the class's layout.
    PlayerSpawnSlots m_spawnSlots;  // group B holds the scepter beam
    uint8_t m_cardShimmer = 0;
    uint8_t m_cardShimmerAlt = 0;
    PaletteAnimComponent* m_hitPalette = nullptr;     // colour 8: shimmer, charge, "not ready"
    PaletteAnimComponent* m_chargePalette = nullptr;  // colour 5: charge
    int32_t m_nearbyCount = 0;
    NPCTalkComponent* m_nearby[kCardGameNearby_Max] = {};
    float m_bashSpeed = 0.0f;      // signed
    float m_bashBaseSpeed = 0.0f;  // signed; what the momentum settles to
    uint8_t m_airBashCount = 0;
    qzTween m_bashTween;
    float m_bashTime = 0.0f;
    float m_spinRiseSpeed = kSpinRiseSpeed;
    int32_t m_spinMode = 0;
    float m_glideSpeed = 0.0f;
    qzTween m_spinTween;
    float m_glideSteer = 0.0f;
    float m_glideDir = 0.0f;
    float m_glideTime = -1.0f;
    uint8_t m_glideControl = 0;
    qzTween m_liftTween;
    uint8_t m_ratRescueCount = 0;
    uint8_t m_chargeEligible = 0;
    uint8_t m_bottleThrown = 0;
    int32_t m_beamCharges = 0;
    int32_t m_tapCount = 0;
    int32_t m_rapidIndex = 0;
    int32_t m_rapidEffectCount = 0;
    float m_sparkleTimer = 0.0f;
    uint8_t m_spinBounceCount = 0;
    float m_spinBounceTimer = 0.0f;
    PickupMagnet m_pickupMagnet{this, 11.2f};
    uint8_t m_swingConverted = 0;  // the swing has jumped out or landed
    // Player bytes this hero keeps itself.
    uint8_t m_attackState = 0;        // enemies read it: an attack is under way
    uint8_t m_jumpedOutOfAttack = 0;
    uint8_t m_ceilingClamp = 0;       // only the propeller tuning sets it
    uint8_t m_spikesKill = 1;         // safety level 2 clears it each frame
    uint32_t m_attackShapeFlags = 0;  // the attack shape's flag word: 0x10 while the swing can hurt
    uint8_t m_bashLanded = 0;         // the last bash landed on a target

private:
    static bool NameCode(uint32_t code);
    void FaceHeldLeftOrRight();
    bool TouchingWall(float sign) const;
    // Grounded on this frame, not on the last.
    bool JustLanded() const;
    // A jump out of an attack made in water is a water jump.
    void MarkWaterJump();
    // The carried momentum runs down by `decay` and moves him this frame, unless he stands on ice.
    void CarryMomentum(float decay);
    void RestoreGravity() { SetGravityY(m_gravity); }
    void EnterPrologue(int32_t state);
    // Returns false for a state the base handles alone.
    bool EnterOwnState(int32_t state, int32_t previous);
    bool UpdateOwnState(int32_t state, float dt);
    bool ExitOwnState(int32_t left, int32_t entered);
    void EnterSwing(int32_t state);
    void UpdateSwing(int32_t state, float dt);
    void EnterBash(int32_t state);
    void UpdateBash(float dt);
    void ProbeBashGround();
    void UpdateBashUp(float dt);
    void EnterSkid(int32_t state, int32_t previous);
    void UpdateSkid(int32_t state, float dt);
    void EnterImpact(int32_t previous);
    void UpdateImpact();
    void EnterSpin();
    void UpdateSpin(float dt);
    void EnterSpring();
    void UpdateSpring();
    void UpdateBottle(float dt);
    void UpdateRatLift(float dt);
    void UpdateRatHover();
    void UpdateShimmer();
    void UpdateIdlePose(bool entering);
    bool SpinJumpPressed();
    void DropLeechOrb(const qzVec3& at);
    // The crown that leaves the hero's head, from the frame's "crown" point moved down by `below`.
    void SpawnCrown(float below, const qzVec3& velocity);
    void SpawnRapidSlash();
    void SpawnSpinEffect();

public:
    float Facing() const { return IsFacingRight() ? 1.0f : -1.0f; }

private:
    int32_t m_impactFrom = 0;  // the state the bash impact came from
    qzEntityRef m_spinEffect;  // the spin jump's effect, which follows him
};
