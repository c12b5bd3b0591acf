#pragma once
// The reaper in a versus battle: a standing slash, and in the air a homing dash slash toward the nearest fighter
// it could strike along its diagonal, which rebounds into a spin when it connects without a finishing blow.
#include "battle/BattleFighter.h"
#include "combat/HitInfo.h"

class btVorozerOstrel : public BattleFighter {
public:
    static constexpr int32_t kCharacterId = 3;
    static constexpr int32_t kHeroType = 2;
    enum : int32_t {
        kStateSlash = kFirstMoveState,  // 74
        kStateDashSlash = 76,
        kStateRebound = 78,
        kStateDashLand = 79,
        kStateWallClimb = 81,
        kStateSpinLeap = 82,
    };
    enum : int32_t { kHitSlash, kHitDash, kHitClimb, kHitProbe, kHitCount };
    static constexpr HitDesc kHits[kHitCount] = {
        {1.0f, 20.0f, qzVec3(0.2f, 1.4f, 0.0f), 0, 26, 1.0f / 12.0f, 1.0f, 0x80u, nullptr, 0.0f},
        {1.0f, 25.0f, qzVec3(0.2f, 1.0f, 0.0f), 0, 27, 0.15f, 1.0f, 0u, nullptr, 0.0f},
        {1.0f, 0.0f, qzVec3(1.0f, 0.5f, 0.0f), 0, 30, 0.0f, 1.0f, 0u, nullptr, 0.0f},
        {1.0f, 0.0f, qzVec3(1.0f, 1.0f, 0.0f), 0, 28, 0.1333f, 1.0f, 0u, nullptr, 0.0f},
    };
    static constexpr uint32_t kSlashFlags = 0x2c80080u;
    static constexpr uint32_t kDashFlags = 0xc00000u;
    static constexpr uint32_t kReboundFlags = 0xc10080u;
    static constexpr uint32_t kLandFlags = 0x2c00098u;
    static constexpr uint32_t kClimbFlags = 0x400048u;
    static constexpr uint32_t kLeapFlags = 0x4004c0u;
    // Walls a climb holds to, and those it refuses.
    static constexpr uint32_t kWallCategories = 0x8285u, kWallRefused = 0x10800u;
    static constexpr float kClimbSpeed = 7.0f, kClimbPush = 15.0f, kClimbTween = 0.25f, kEarlyWallEnd = 0.1333f;
    static constexpr float kKickRise = 29.5f, kClimbJumpRise = 22.0f, kNearOnWall = 0.8f;
    static constexpr const char* kCloakBank = "battle/btVorozerOstrel.anb";
    static constexpr int32_t kSoundGrab = 0x172, kSoundHop = 0xc6, kSoundKickMetal = 0x145;
    // The search: from 1.6 below the centre, 7.2 ahead, 5.6 up and down; below 0.8 under the centre is downward.
    static constexpr float kSearchDrop = 1.6f, kReach = 7.2f, kSearchHalfHeight = 5.6f, kBelow = 0.8f;
    static constexpr float kDashSlope = 0.75f;
    static constexpr float kTargetGrace = 1.0f / 30.0f;
    static constexpr float kDashTween = 0.25f, kDashHold = 0.05f, kDashTweenDelay = 0.1167f;
    static constexpr float kDashPush = 12.5f, kPushDecay = 6.5f, kPushHeldDecay = 2.0f;
    static constexpr float kCeilingRise = 8.0f, kEndRise = 10.0f, kEndDrop = -4.0f;
    static constexpr float kReboundStep = 26.0f;
    static constexpr uint32_t kBreakableFloor = 0x8000;
    static constexpr float kJumpSparkDrop = 2.3f;
    static constexpr const char* kJumpSparkBank = "effects/downThrustSpak.anb";
    static constexpr int32_t kSoundSlash = 0x138, kSoundLand = 0x238, kSoundDashLand = 0x131;

    btVorozerOstrel(tqEnv* env, qzSpawnPoint* point, const char* bank, const BattleFighterDesc& desc, int32_t slot,
                    const qzVec3& position, const qzVec3& size, int32_t paletteId);

    bool QueryEnabled() override { return true; }
    void UpdateControl(float dt) override;
    // While a grab is allowed (state-flag bit 31), a wall held toward starts the climb.
    void UpdatePhysicsContacts(float dt) override;
    // The air sequence: rising (0) or falling (1), aimed at a fresh dash-slash target; "spin" plays on.
    void PlayAirSequence(int32_t index);
    void StartSpecialMove(int32_t kind) override;
    void OnAttackLanded(CombatCore* victim, uint32_t responseFlags) override;
    void OnStateEnter() override;
    void OnStateUpdate() override;
    void OnStateExit() override;

    // A top found by box counts when higher than 0.8 under the centre; a bare point when at least as high.
    bool IsTargetAbove() const;
    // The dash-slash targeting of one control step.
    void FindTarget(float dt);
    qzVec3 Centre() const;

    uint8_t m_climbCount = 0;
    float m_spinTime = 0.0f;
    float m_climbTime = 0.0f;
    float m_wallRise = 0.0f;     // how fast the wall last held rises, for the leap off its top
    float m_offWallTime = 1.0f;  // since the last climb ended
    mutable float m_wallRiseSeen = 0.0f;
    float m_wallPush = 0.0f;
    float m_wallPushTime = 0.0f;
    int32_t m_wallPushLock = 0;
    uint32_t m_groundFlags = 0;  // the contact categories of the floor last stood on, kept briefly after leaving it
    float m_groundGrace = 0.0f;
    qzVec3 m_dashDir;
    uint8_t m_hasTarget = 0;
    qzVec3 m_targetPoint;
    float m_targetTop = 0.0f;
    float m_targetGrace = 0.0f;
    uint8_t m_targetKept = 0;
    uint8_t m_reversed = 0;
    qzTween m_tween;

    // A jump off breakable ground throws up its dust.
    void SpawnJumpSpark();

private:
    bool IsOwnState(int32_t state) const {
        return state == kStateSlash || state == kStateDashSlash || state == kStateRebound || state == kStateDashLand ||
               state == kStateWallClimb || state == kStateSpinLeap;
    }
    void EnterJump();
    // Knocked out, the cloak flies off as the body starts to drop.
    void ShedCloak();
    void UpdateClimb(float dt);
    void UpdateLeap(float dt);
    // The level's wall fixtures in a thin box 0.1 ahead of the body, `up` above its feet.
    bool WallAhead(float up, bool* spiked) const;
    bool OnWall() const { return GetState() == kStateWallClimb || m_offWallTime < 0.1f; }
    void UpdateSlash(float dt);
    void UpdateDash(float dt);
    void UpdateRebound(float dt);
    void UpdateAirPush(float dt);
    void EndDash(float rise);
    bool TouchingCeiling() const;
};
