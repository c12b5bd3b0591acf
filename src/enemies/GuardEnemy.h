#pragma once
// Built by the object factory for GUARD_ENEMY (201), GUARD_ENEMY_2 (202), GUARD_ENEMY_3 (203) with variants 0
// (normal), 1 (red) and 2 (gold): an armoured guard that keeps its distance, hops back out of reach and leaps at
// the players; the gold one also slides back glowing and dashes with an after-image. It may make an entrance
// onto its spawn point, and in the Hall of Champs stands as a museum exhibit that stays away once defeated.
#include <cstdint>

#include "enemies/Enemy.h"
#include "objects/SilhouetteComponent.h"
#include "qzTween.h"

class AfterImage;
class WaterDetector;

class GuardEnemy : public Enemy {
public:
    enum : int32_t {
        kStateFall = 15,
        kStateShortJump = 16,
        kStateHighJump = 17,
        kStateWaitToEnter = 18,
        kStateEntranceLeap = 19,
        kStateEntranceDescent = 20,
        kStateHurt = 21,
        kStateHopBack = 22,
        kStateReady = 23,
        kStateAirSwing = 24,
        kStateRiseToStrike = 25,
        kStateDownStrike = 26,
        kStateGlowSlide = 27,
        kStateDash = 28,
        kStateWalkIn = 29,
        kStateEdgeIn = 30,
        kStateBackOff = 31,
        kStateEdgeBack = 32,
        kStateCelebrate = 33,
    };
    enum : uint32_t { kAbilityShortJump = 0x1, kAbilityHighJump = 0x2, kAbilityDash = 0x4 };
    enum : uint8_t { kDodgeNone = 0, kDodgeFree = 1, kDodgeBlocked = 2, kDodgeBlockedTwice = 3 };

    struct Variant {
        uint16_t palette;
        uint32_t abilities;
        float health;
        float dashCountdown;
    };
    // Rows 0 normal, 1 red, 2 gold; any other variant takes row 0.
    static constexpr Variant kVariants[] = {{204, kAbilityShortJump, 2.0f, 0.0f},
                                            {208, kAbilityHighJump, 3.0f, 0.0f},
                                            {209, kAbilityShortJump | kAbilityHighJump | kAbilityDash, 5.0f, 3.0f}};
    static const Variant& VariantRow(int32_t variant);

    static constexpr const char* kBank = "enemies/guardEnemy.anb";
    static constexpr float kDefeatedMarker = 1.0f;  // the spawn point's value B once defeated in the hall
    static constexpr float kEnteredMarker = 2.0f;   // ... once its entrance landed
    static constexpr float kGravity = -96.0f;
    static constexpr float kWalkSpeed = 4.0f, kArmoryWalkSpeed = 2.0f;
    static constexpr float kDashCooldown = 5.0f;
    static constexpr int32_t kSoundDeath = 192, kSoundJump = 198, kSoundStrike = 109, kSoundImpact = 246;
    static constexpr int32_t kSoundSlide = 247, kSoundDash = 243, kSoundDashSwing = 248, kMusicAfterDialogue = 533;

    GuardEnemy(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale, int32_t variant);
    ~GuardEnemy() override;

    // Whether the hall keeps this node's guard away (hunt over, defeated here, or its "appearOn" not met).
    static bool IsHiddenInMuseum(const qzSpawnPoint* spawnPoint);

    void OnFirstUpdate() override;
    uint32_t GetHitResponse(const HitInfo& hit) override;
    void AdjustDamage(HitInfo& hit) override;
    void OnDamaged(HitInfo& hit) override;
    void OnKilled(HitInfo& hit) override;
    void OnAttackLanded(CombatCore* victim, uint32_t flags) override;
    void OnStateEnter() override;
    void OnStateUpdate() override;
    void OnStateExit() override;

    bool CheckFall(int32_t next);
    bool CheckJumpAttack();
    void StartJump();
    bool CheckDodge();
    bool CheckCelebrate();

    float m_enterRange = 0.0f;
    int32_t m_variant;
    uint32_t m_abilities = 0;
    float m_driftSign = 0.0f;
    float m_stateClock = 0.0f;
    WaterDetector* m_pWater = nullptr;
    SilhouetteComponent m_silhouette;
    bool m_mayStrike = true;
    float m_moveDuration = 0.0f;
    float m_dodgeCooldown = 0.0f;
    float m_celebrateTimer = 0.0f;
    qzTween m_slideTween;
    qzVec3 m_slideStart, m_slideEnd;
    float m_glowPhase = 0.0f;
    float m_dashCountdown = 0.0f;
    float m_sparkleTimer = 0.0f;
    AfterImage* m_pAfterImage = nullptr;
    qzVec3 m_entranceTarget;
    const char* m_dialogue = nullptr;
    uint8_t m_dodgeMemory = kDodgeNone;
    uint8_t m_wallFlag = 0;
    float m_walkSpeed = kWalkSpeed;
    float m_spawnScaleX = 1.0f;

private:
    qzPhysicsCharacter* Character() const;
    void Drift();
    void JumpUpdate();
    void Decide();
    void Walk();
    void MoveChoice();
    void HopBack();
    void EnterDying();
    void UpdateEntrance();
    void SetGlow(float phase);
    void ThrowFromHit(const HitInfo& hit, float scale);
    bool IsDashDue() const;
    bool IsPlayerInDashRange();
    bool IsWallOnSide(bool facingSide) const;
    bool NoGroundOneUnit(bool ahead) const;
    bool IsInWater() const;
};
