#pragma once
// The armoured hero: the default hero of the player factory. Adds its own states from 72, the pogo bounce of
// the down thrust, the armours' effects and the charge of the digging tool.
#include <cstdint>

#include "combat/HitInfo.h"
#include "qzBox.h"
#include "player/Player.h"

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
        kStateDigSlash = 72,
        kStateDigSlashAir = 73,
        kStateChargeSlashHold = 74,
        kStateChargeSlashRelease = 75,
        kStateDownThrust = 76,
        kStateLadderSlash = 77,
    };

    // Palette effects of the palette-cycling component.
    enum : int32_t { kPaletteCharged = 2, kPaletteArmour7Charge = 3, kPaletteInvincible = 4, kPaletteMagnet = 6 };

    TolvinOstrel(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale,
                 int32_t playerIndex);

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

    // State callbacks: the hero's exit rules, then the base ones.
    void OnStateExit() override;
    // Hero state families kept in their own files; each answers true when it handled the state.
    // Relic states (78-92).
    bool EnterRelicState(int32_t state);
    bool UpdateRelicState(int32_t state, float dt);
    bool ExitRelicState(int32_t left, int32_t entered);
    // Armour, special-move and item-throw states (93-120).
    bool EnterMoveState(int32_t state);
    bool UpdateMoveState(int32_t state, float dt);
    bool ExitMoveState(int32_t left, int32_t entered);

    // Combat answers.
    uint32_t GetHitTypeFor(const HitInfo& hit) override;
    void AdjustDamage(HitInfo& hit) override;
    void OnAttackLanded(CombatCore* victim, uint32_t responseFlags) override;

    void SetBounceSpeeds();
    void UpdateChargeHandle(float dt);
    // Moves value toward 0 by dt without crossing it.
    static float DecayTowardZero(float value, float dt);

    // Whether the hero's sprite plays this sequence (false without a sprite).
    bool Playing(const char* sequence) const;
    void StartPaletteEffect(int32_t effect) { m_paletteEffect = effect; }
    void StopPaletteEffect(int32_t effect) {
        if (m_paletteEffect == effect) m_paletteEffect = -1;
    }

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
    int32_t m_paletteEffect = -1;  // the running palette effect, -1 none
    uint8_t m_potionInvincible = 0;
    uint8_t m_flipStyle = 0;
    float m_bounceSpeeds[3] = {37.0f, 24.0f, 12.0f};  // big, medium, small
    float m_animSpeed = 1.0f;
    uint8_t m_hitLanded = 0;
    uint8_t m_hitBlocked = 0;
    uint8_t m_anchorBlocked = 0;
    uint8_t m_chargeHolding = 0;  // a fall or jump carries the charge of the digging tool
    uint8_t m_altTuning = 0;      // ApplyMovementTuning is in force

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
    // The held-bomb throws of states 118 to 120 (the falling states run mode 3).
    struct ThrowRecord {
        Player* owner = nullptr;
        uint8_t thrown = 0;  // the current sequence has thrown
        uint8_t standingThrows = 0;
        uint8_t airThrows = 0;
        float airThrowTimer = 0.0f;
    };
    struct HeldRecord {
        Player* owner = nullptr;
        qzEntity* held = nullptr;
    };
    enum ThrowMode : int32_t { kThrowStanding = 0, kThrowAir = 1, kThrowLadder = 2, kThrowFalling = 3 };
    static constexpr int32_t kMaxThrows = 3;
    static void UpdateItemThrow(ThrowRecord& record, int32_t mode);
    static void DispatchItemThrow(ThrowRecord& record, int32_t mode, float step);
    static void SpawnAtAnimPoint(ThrowRecord& record, const qzVec3& point, bool air);
    static void UpdateHeldObject(HeldRecord& record, float step);
    void ShootFireball();
    void SpawnInvisishadeFist();
    // Whether the current attack, delivered through the box, would finish a target or carry it across a
    // health threshold (the combat manager's prediction).
    virtual bool PredictFinisher(const qzBox& box);
    void EnterFinisherTest(float damage);
    void StartPushTween(uint32_t curve, float duration);
    void DestroyShadowDouble();
    ThrowRecord m_throw;
    class ShadowAfterImage* m_pShadow = nullptr;
    float m_shadowTimer = 0.0f;
    class AnimEffect* m_pEarthRazerFx = nullptr;
    int32_t m_sparklePalette = 0;
    float m_flareFlash = 0.0f;
    uint8_t m_hops = 0;            // punch hops of the big punch
    uint8_t m_pushedBack = 0;      // a knockback ran during the move
    uint8_t m_groundedPunch = 0;   // the punch began on the ground
    uint8_t m_finisher = 0;        // the punch or bash is the big move
    uint8_t m_bashHopped = 0;
    uint8_t m_shadowPresent = 0;   // SHADOW_TOGGLE began with a shadow out
    float m_splashTimer = 0.0f;    // launch anchor landing
    float m_sparkleTimer = 0.0f;   // infinidagger trail
    uint32_t m_sparkleCount = 0;
};
