#pragma once
// The treasure fighter in a versus battle: an anchor on a chain fired forward, up or (in the air) down, which
// hooks into walls and view edges and, while the attack is held, pulls the fighter along the chain to it (over
// low steps); and a diamond in a bubble thrown forward, two at most out at once.
#include "battle/BattleFighter.h"
#include "combat/HitInfo.h"
#include "player/PlayerSpawnSlots.h"

class btTreasureOstrelAnchor;

class btTreasureOstrel : public BattleFighter {
public:
    static constexpr int32_t kCharacterId = 9;
    static constexpr int32_t kHeroType = 8;
    enum : int32_t {
        kStateShot = kFirstMoveState,  // 74
        kStateShotCancel = 75,
        kStateHold = 76,
        kStateDiamond = 77,
    };
    enum : int32_t { kShotForward = 0, kShotUp = 2, kShotDown = 4 };
    enum : int32_t { kHitGunBlast, kHitAnchor, kHitCount };
    static constexpr HitDesc kHits[kHitCount] = {
        {1.0f, 25.0f, qzVec3(0.3f, 1.0f, 0.0f), 3, 5, 0.0f, 3.0f, 0u, nullptr, 0.0f},
        {2.0f, 25.0f, qzVec3(0.5f, 0.5f, 0.0f), 0, 1, 0.15f, 1.0f, 0x400u, nullptr, 0.0f},
    };
    // By shot kind (0 to 5, the holding kinds odd), on the ground and in the air.
    static constexpr int32_t kShotSequenceCount = 6;
    static constexpr const char* kShotSequences[kShotSequenceCount][2] = {
        {"shootFwd", "shootFwdAir"},         {"shootFwdHold", "shootFwdAirHold"},
        {"shootUp", "shootUpAir"},           {"shootUpHold", "shootUpAirHold"},
        {"shootDown", "shootDown"},          {"shootDownHold", "shootDownHold"},
    };
    static constexpr uint32_t kShotFlags = 0x3c00080u, kDiamondFlags = 0x2480880u, kDiamondAirFlags = 0x490880u;
    static constexpr float kSlowdown = 42.0f;
    static constexpr float kAnchorSpeed = 38.0f, kAnchorForce = 25.0f, kAnchorRepeat = 0.5f, kRetractSpeed = 52.0f;
    static constexpr float kHookedWait = 7.0f / 60.0f, kRetractNear = 4.8f, kHoldGrace = 0.05f, kOffLine = 1.6f;
    static constexpr float kPullSpeed = 48.0f, kPullReach = 6.4f, kPullGrace = 0.1f;
    static constexpr float kStepReach = 0.8f, kStepHeight = 1.6f, kStepLimit = 0.8f, kStepSlide = 25.0f;
    static constexpr float kPullOutX = 15.0f, kPullOutShotY = 12.0f, kPullOutRun = 10.0f;
    static constexpr float kLeaveUp = 38.0f, kLeaveDown = -34.0f, kRoofCheck = 0.8f, kRoofMargin = -1.0f;
    static constexpr float kBubbleRise = 0.2333f;
    static constexpr uint32_t kWallMask = 0x8287;

    btTreasureOstrel(tqEnv* env, qzSpawnPoint* point, const char* bank, const BattleFighterDesc& desc, int32_t slot,
                     const qzVec3& position, const qzVec3& size, int32_t paletteId);
    ~btTreasureOstrel() override;

    bool QueryEnabled() override { return true; }
    void StartSpecialMove(int32_t kind) override;
    uint32_t GetHitResponse(const HitInfo& hit) override;
    void OnStateEnter() override;
    void OnStateUpdate() override;
    void OnStateExit() override;

    btTreasureOstrelAnchor* Anchor() const;
    bool IsHeld() const;

    PlayerSpawnSlots m_spawnSlots;  // its two A slots hold the thrown diamonds
    qzVec3 m_shotDirection{1.0f, 0.0f, 0.0f};
    int32_t m_shotKind = 0;
    int32_t m_shotInAir = 0;
    qzEntityRef m_anchor;
    qzVec3 m_holdPosition;
    int32_t m_diamondsThrown = 0;

private:
    static bool IsAnchorState(int32_t state) { return state == kStateShot || state == kStateHold; }
    void PlayShot(bool air);
    void MakeAnchor();
    void EnterShot();
    void UpdateHold(float dt);
    bool UpdatePull(float dt, bool held);
    float LeaveSpeedY() const;
    void EndMove();
    void ThrowDiamond();
};
