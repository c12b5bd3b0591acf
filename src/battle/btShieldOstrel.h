#pragma once
// The shield-bearer in a versus battle: a big shield thrown out that hovers while the attack is held and homes
// back, a punch while it is away, a level or upward shoulder bash, and a block held with "down" that turns to
// the attacker and breaks after three quick blocked hits.
#include "battle/BattleFighter.h"
#include "combat/HitInfo.h"

class btShieldOstrelBigShield;

class btShieldOstrel : public BattleFighter {
public:
    static constexpr int32_t kCharacterId = 5;
    enum : int32_t {
        kStateToss = kFirstMoveState,  // 74
        kStateTossAir = 75,
        kStateBash = 76,
        kStatePunch = 77,
        kStatePunchAir = 78,
        kStateBlock = 79,
        kStateShieldBreak = 80,
    };
    enum : int32_t { kHitPunch, kHitBashUp, kHitCount };
    static constexpr HitDesc kHits[kHitCount] = {
        {1.0f, 20.0f, qzVec3(0.2f, 1.4f, 0.0f), 3, 5, 1.0f / 12.0f, 1.0f, 0u, nullptr, 0.0f},
        {1.0f, 20.0f, qzVec3(0.2f, 2.2f, 0.0f), 3, 5, 1.0f / 12.0f, 1.0f, 0u, nullptr, 0.0f},
    };
    // The sequences played while the big shield is out in place of the first of each pair.
    static constexpr int32_t kVariantCount = 11;
    static constexpr const char* kVariants[kVariantCount][2] = {
        {"fall", "fallNoBig"},
        {"idle", "idleNoBig"},
        {"jumpRise", "jumpRiseNoBig"},
        {"runLoop", "runLoopNoBig"},
        {"getHit", "getHitNoBig"},
        {"shoulderBashIntro", "shoulderBashIntroNoBig"},
        {"shoulderBash", "shoulderBashNoBig"},
        {"shoulderBashUpIntro", "shoulderBashUpIntroNoBig"},
        {"shoulderBashUp", "shoulderBashUpNoBig"},
        {"idleDown", "idleDownNoShield"},
        {"skid", "skidNoBig"},
    };
    static constexpr uint32_t kResponseBlock = 0x4a;
    static constexpr float kBaseGravity = -72.0f;
    static constexpr float kBlockStartHold = 0.5f, kBlockCooldown = -1.0f;
    static constexpr float kBlockHoldAfterHit = 0.4f, kBlockReplay = 0.7f;
    static constexpr float kFirstChain = 1.5f, kSecondChain = 0.8f, kBrokenChain = 0.5f;
    static constexpr float kShieldSpeed = 35.0f, kShieldSlope = 0.35f;
    static constexpr float kPunchGain = 4.0f, kSlowFall = -1.0f;
    static constexpr float kTargetHold = 0.5f, kNoTargetHold = 0.1f, kTargetSure = 0.25f;
    static constexpr int32_t kSoundToss = 296, kSoundPunch = 236, kSoundBlock = 381, kSoundLook = 382,
                             kSoundBreak = 278, kSoundBlocked = 380, kSoundBlockedHit = 246, kSoundJump = 219;

    btShieldOstrel(tqEnv* env, qzSpawnPoint* point, const char* bank, const BattleFighterDesc& desc, int32_t slot,
                   const qzVec3& position, const qzVec3& size, int32_t paletteId);
    ~btShieldOstrel() override;

    bool QueryEnabled() override { return true; }
    void StartSpecialMove(int32_t kind) override;
    uint32_t GetHitResponse(const HitInfo& hit) override;
    void OnDamaged(HitInfo& hit) override;
    void OnBlocked(HitInfo& hit) override;
    void OnStateEnter() override;
    void OnStateUpdate() override;
    void OnStateExit() override;

    btShieldOstrelBigShield* BigShield() const;

    qzEntityRef m_bigShield;
    uint8_t m_shieldThrown = 0;
    uint8_t m_groundBashReady = 0;
    uint8_t m_upBashReady = 0;
    uint8_t m_bashUp = 0;
    float m_blockMark = 0.0f;
    float m_downHoldTime = 0.0f;
    float m_blockChainTime = 0.0f;
    uint32_t m_blockedHits = 0;
    int32_t m_targetIndex = -1;  // the player it turns to, held a while so it does not flicker between two
    float m_targetHold = 0.0f;
    float m_speed = 0.0f;  // the moves' own horizontal speed
    qzTween m_breakTween;

private:
    bool IsOwnState(int32_t state) const { return state >= kStateToss && state <= kStateShieldBreak; }
    float Facing() const { return IsFacingLeft() ? -1.0f : 1.0f; }
    void BackToRest();
    Player* ChooseTarget();
    void TurnToTarget(float minimum);
    void MoveBySpeed(float decay, float dt);
    void UpdateToss(float dt);
    void ThrowShield();
    void SwapVariant();
};
