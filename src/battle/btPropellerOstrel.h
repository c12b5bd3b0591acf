#pragma once
// The propeller fighter in a versus battle: it hovers while jump is held in a fall, gathering speed; its attack is
// a wind-up (which turns frontal shots aside once it has run a moment) and a fast lunge that chains, the second
// and third of a chain from the lunge intro; its special is a fan whose wind pulls what stands in front toward
// it, or blows it away while the faced direction is held. Jumping off breakable dirt breaks it.
#include <vector>

#include "battle/BattleFighter.h"
#include "combat/HitInfo.h"
#include "objects/WindListener.h"
#include "qzCameraShake.h"

class qzParticleEffectComponent;

class btPropellerOstrel : public BattleFighter {
public:
    static constexpr int32_t kCharacterId = 7;
    static constexpr int32_t kHeroType = 6;
    enum : int32_t {
        kStateWindUp = kFirstMoveState,  // 74
        kStateLunge = 75,
        kStateLungeEnd = 76,
        kStateFanStart = 77,
        kStateFanBlow = 78,
        kStateFanEnd = 79,
    };
    enum : int32_t { kHitLunge, kHitBlowAway, kHitBlockBreak, kHitCount };
    static constexpr HitDesc kHits[kHitCount] = {
        {1.0f, 20.0f, qzVec3(0.2f, 1.4f, 0.0f), 3, 5, 1.0f / 12.0f, 2.0f, 0u, nullptr, 0.0f},
        {1.0f, 20.0f, qzVec3(0.4f, 1.5f, 0.0f), 0, 38, 1.0f / 12.0f, 1.0f, 0u, nullptr, 0.0f},
        {1.0f, 20.0f, qzVec3(1.0f, 1.0f, 0.0f), 0, 30, 0.0f, 1.0f, 0u, nullptr, 0.0f},
    };
    static constexpr float kGravity = -64.0f, kMaxFall = -24.0f;
    static constexpr float kHoverFall = -3.0f, kHoverFactorMax = 2.4f, kHoverFactorRate = 2.0f;
    static constexpr float kWindUpFall = -6.0f, kAirWindUpLimit = 0.5f, kQuickReleaseTime = 1.0f / 6.0f;
    static constexpr float kBlockAfter = 1.0f / 15.0f;
    static constexpr float kLungeSpeed = 70.0f, kQuickLungeSpeed = 40.0f, kLungeRise = 10.0f, kQuickLungeRise = 5.0f;
    static constexpr float kLungeTime = 0.3f, kLungeKeep = 0.92f;
    static constexpr float kChainTime = 1.0f, kChainWindow = 0.9f;
    static constexpr float kFanMinTime = 0.3f;
    static constexpr float kFanReach = 6.5f, kFanReachBlowing = 17.6f, kFanHalfAcross = 1.2f, kFanHalfHigh = 0.4f;
    static constexpr float kFanSpeedCap = 17.0f, kFanStrength = 40.0f;  // while blowing
    static constexpr float kIdleWindSpeedCap = 30.0f, kIdleWindStrength = 190.0f;
    static constexpr int32_t kGustPalette = 145;
    static constexpr float kLaughAfter = 0.75f;
    static constexpr uint32_t kBreakableGround = 0x8000u;
    static constexpr int32_t kSoundWindUp = 361, kSoundLunge = 120, kSoundFan = 368, kSoundFanBlow = 366,
                             kSoundLaugh = 365;

    btPropellerOstrel(tqEnv* env, qzSpawnPoint* point, const char* bank, const BattleFighterDesc& desc, int32_t slot,
                      const qzVec3& position, const qzVec3& size, int32_t paletteId);
    ~btPropellerOstrel() override;

    bool QueryEnabled() override { return true; }
    void UpdateControl(float dt) override;
    bool WantsIdleDown(float idleTime) override;
    void StartIdleDown() override;
    void StartSpecialMove(int32_t kind) override;
    uint32_t GetHitResponse(const HitInfo& hit) override;
    void OnDamaged(HitInfo& hit) override;
    void OnBlocked(HitInfo& hit) override;
    void OnAttackLanded(CombatCore* victim, uint32_t responseFlags) override;
    void OnStateEnter() override;
    void OnStateUpdate() override;
    void OnStateExit() override;

    // The signed distance from the fighter to the far edge of the wind box along the fan's direction.
    float GetFanReach() const;
    bool AttackHeld() const;
    // The multiple of the walk speed the hover steers at (1 to 2.4).
    float HoverFactor() const { return m_hoverFactor; }

    qzVec3 m_spriteOffset;
    qzCameraShake m_shaker;
    uint8_t m_wasFacingLeft = 0;
    uint8_t m_quickRelease = 0;
    float m_chainTimer = 0.0f;
    int32_t m_chainCount = 0;
    WindSource m_fan;
    uint8_t m_fanDirection = 1;  // 0 up, 1 right, 2 down, 3 left
    float m_fanReach = kFanReach;
    uint8_t m_pulling = 0;
    int32_t m_fanFrames = 0;
    int32_t m_gusts = 0;  // particle rebuilds, each with its gust
    qzParticleEffectComponent* m_fanParticles = nullptr;
    uint32_t m_groundFlags = 0;
    int32_t m_groundObject = 0;
    float m_groundHold = 0.0f;
    float m_age = 0.0f;
    float m_hoverFactor = 0.0f;
    float m_idleDownTime = 0.0f;
    uint8_t m_leftGround = 0;
    uint8_t m_savedClash = 0;

private:
    static bool IsOwnState(int32_t state) { return state >= kStateWindUp && state <= kStateFanEnd; }
    float Facing() const { return IsFacingLeft() ? -1.0f : 1.0f; }
    bool IntroEnded() const;
    void PlayByGround(const char* ground, const char* air, int32_t loops, float speed);
    void UpdateSprite(float dt);
    void UpdateHover(float dt);
    void UpdateWindUp();
    void FanStep();
    void RebuildFanParticles();
    void AimFanParticles(const qzVec3& fanPoint);
    void StopFanParticles();
    void BreakBlockUnderfoot();
    void DeleteRetiredParticles();
    // Replaced spawners wait for the next control step: the component walk may hold the next one.
    std::vector<qzParticleEffectComponent*> m_retiredParticles;
};
