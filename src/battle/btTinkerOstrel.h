#pragma once
// The tinker in a versus battle: a wrench thrown straight that comes back (the "NoWrench" looks while it is
// out), a charged tripping tackle that ends, when long, in a panicked run raining wrenches, and its mobile gear,
// summoned under it, ridden, fired from in bursts and finally lifted on by its jets. While it rides, the player
// base's ids are mapped onto the gear's states in place.
#include "battle/BattleFighter.h"
#include "combat/HitInfo.h"
#include "player/PlayerSpawnSlots.h"
#include "qzTween.h"

class btTinkerOstrelMobileGear;
class btTinkerOstrelWrench;

class btTinkerOstrel : public BattleFighter {
public:
    static constexpr int32_t kCharacterId = 11;
    static constexpr int32_t kHeroType = 10;
    enum : int32_t {
        kStateTrip = kFirstMoveState,  // 74
        kStateTripLand = 75,
        kStateGetUp = 76,
        kStateFreakOut = 77,
        kStateMount = 78,
        kStateGearIdle = 79,
        kStateGearDrive = 80,
        kStateGearFall = 81,
        kStateGearJump = 82,
        kStateGearLift = 83,
    };
    enum : int32_t { kHitTrip, kHitWrench, kHitCount };
    static constexpr HitDesc kHits[kHitCount] = {
        {1.0f, 40.0f, qzVec3(0.5f, 0.75f, 0.0f), 3, 5, 1.0f / 12.0f, 3.0f, 0u, nullptr, 0.0f},
        {1.0f, 20.0f, qzVec3(0.5f, 1.0f, 0.0f), 0, 2, 0.25f, 0.5f, 0x2000u, nullptr, 0.0f},
    };
    // The looks while a wrench is out (or the gear fires) in place of the first of each pair, in this order.
    static constexpr int32_t kVariantCount = 10;
    static constexpr const char* kVariants[kVariantCount][2] = {
        {"getHit", "getHitNoWrench"},   {"idle", "idleNoWrench"},
        {"fall", "jumpFallNoWrench"},   {"jumpRise", "jumpRiseNoWrench"},
        {"runLoop", "runNoWrench"},     {"skid", "skidNoWrench"},
        {"idle", "NoWrench"},           {"idleDown", "idleDownNoWrench"},
        {"runFreakOut", "runFreakOutNoWrench"}, {"wobble", "wobbleNoWrench"},
    };
    // The gear's shots in turn: horizontal speed (toward the facing) and rise.
    struct GearShot {
        float speedX, speedY;
    };
    static constexpr int32_t kGearShotCount = 3;
    static constexpr GearShot kGearShots[kGearShotCount] = {{3.25f, 25.0f}, {1.25f, 30.0f}, {5.0f, 20.0f}};
    static constexpr float kShortCharge = 0.75f, kLongCharge = 2.25f;
    static constexpr float kGravity = -64.0f;
    static constexpr float kThrowSpeed = 24.0f, kThrowRise = 0.2f, kThrowPose = 0.2f;
    static constexpr float kTripSpeed = 8.0f, kTripRise = 2.0f, kTripGroundTime = 0.4f;
    static constexpr float kTripLandTime = 0.5f, kShortTripLandTime = 0.3f, kGetUpIdle = 0.1f, kGetUpTime = 0.2f;
    static constexpr float kFreakOutTime = 1.5f, kFreakOutWallTurn = 0.3f;
    static constexpr float kFireCooldown = 0.2f, kBurstCooldown = 1.0f, kBurstGap = -0.25f, kCooldownFloor = -10.0f;
    static constexpr float kTurnLock = 0.6f;
    static constexpr float kMountRise = 15.0f, kMountLift = 0.8f, kMountTime = 0.6f, kMountFallCap = 2.0f;
    static constexpr float kMountPoofTime = 0.4f, kGearDrop = 1.6f, kGearBelow = 0.15f;
    static constexpr int32_t kMountEasing = 33;
    static constexpr float kLiftRise = 16.0f, kLiftPressAfter = 1.0f, kLiftReleaseAfter = 3.0f, kLiftTime = 7.0f;
    static constexpr float kGearJumpFallLimit = -10.0f, kGearJumpPressAfter = 0.2f, kGearJumpLandAfter = 0.15f;
    static constexpr float kGearFallLandAfter = 1.0f / 60.0f;
    static constexpr float kStompBounce = 26.0f;
    static constexpr int32_t kGlowShort = 23, kGlowLong = 24, kPaletteFrame = 7;
    static constexpr int32_t kSoundThrow = 411, kSoundJump = 413, kSoundTrip = 414, kSoundTripLand = 415,
                             kSoundFreakOut = 416;

    btTinkerOstrel(tqEnv* env, qzSpawnPoint* point, const char* bank, const BattleFighterDesc& desc, int32_t slot,
                   const qzVec3& position, const qzVec3& size, int32_t paletteId);
    ~btTinkerOstrel() override;

    bool QueryEnabled() override { return true; }
    void UpdateControl(float dt) override;
    bool TryChargeAttack(float holdTime) override;
    void StartSpecialMove(int32_t kind) override;
    void OnStateEnter() override;
    void OnStateUpdate() override;
    void OnStateExit() override;

    btTinkerOstrelWrench* Wrench() const;
    btTinkerOstrelMobileGear* Gear() const;
    // The gear's hooks: the horizontal speed it shows, and a landed stomp.
    float DriveSpeed() const { return m_speed; }
    void BounceOffStomp();
    // The state the ids of the player base map to while riding (the id itself otherwise).
    int32_t RemapState(int32_t state) const;

    PlayerSpawnSlots m_spawnSlots;  // its first two A slots hold the gear's shots
    qzParticleEffectComponent* m_sweat[2] = {};
    qzEntityRef m_wrench;
    qzEntityRef m_gear;
    uint8_t m_shortTrip = 0;
    float m_wrenchTimer = 0.0f;
    float m_directionTimer = 0.0f;
    uint8_t m_seated = 0;
    uint8_t m_inGear = 0;
    qzVec3 m_gearOffset;
    qzVec3 m_boxHalf;      // the body's half extents as built
    qzVec3 m_restOffset;   // the sprite offset as built
    qzTween m_mountTween;
    float m_fireCooldown = 0.0f;
    float m_turnLock = 0.0f;
    int32_t m_burstCount = 0;
    float m_throwPose = 0.0f;
    int32_t m_shotCounter = 0;
    uint8_t m_chargeAllowed = 1;
    uint8_t m_variantsOn = 1;
    uint8_t m_gearFiring = 0;
    float m_speed = 0.0f;  // the moves' own horizontal speed, added to the step each update

private:
    static bool IsOwnState(int32_t state) { return state >= kStateTrip && state <= kStateGearLift; }
    float Facing() const { return IsFacingLeft() ? -1.0f : 1.0f; }
    void Remap();
    void VariantStep();
    void UpdateGlow();
    void ThrowWrench();
    void FireFromGear();
    void LobWrench();
    btTinkerOstrelWrench* LaunchWrench(const qzVec3& at, const qzVec3& velocity, int32_t mode);
    void MountPoofs(float upper, float lower);
    void SetBoxHalfHeight(float halfHeight);
    void RestoreBody();
    void DismissGear(int32_t gearState);
    void DriveGear(float dt);
    void LandGear();
    void SetSweat(bool on);
};
