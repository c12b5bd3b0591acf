#pragma once
// The rival in dark armour in a versus battle: the dig slash, a charged dark-wave cast that fires one ball
// (standing, or after a backward leap with up held), a pogo down thrust that bounces off what it strikes, a
// dirt slash that flings up to three clods a chain, and a laugh when it holds down while idle.
#include "battle/BattleFighter.h"
#include "combat/HitInfo.h"

class btBlackOstrel : public BattleFighter {
public:
    static constexpr int32_t kCharacterId = 6;
    static constexpr int32_t kHeroType = 5;
    enum : int32_t {
        kStateDigSlash = kFirstMoveState,  // 74
        kStateDigSlashAir = 75,
        kStateDarkWave = 76,
        kStateHopCast = 77,
        kStateLeapCast = 78,
        kStateDownThrust = 79,
        kStateThrustLanding = 80,
        kStateDirtSlash = 81,
    };
    enum : int32_t { kHitDigSlash, kHitDownThrust, kHitBall, kHitCount };
    static constexpr HitDesc kHits[kHitCount] = {
        {1.0f, 20.0f, qzVec3(0.2f, 1.4f, 0.0f), 3, 5, 1.0f / 12.0f, 3.0f, 0u, nullptr, 0.0f},
        {1.0f, 25.0f, qzVec3(0.0f, -1.0f, 0.0f), 4, 4, 0.0f, 0.8f, 0x42u, nullptr, 0.0f},
        {1.0f, 20.0f, qzVec3(0.5f, 1.0f, 0.0f), 2, 2, 0.0f, 0.25f, 0x3002u, nullptr, 0.0f},
    };
    static constexpr const char* kBank = "battle/btBlackOstrel.anb";
    static constexpr float kChargeTime = 0.8f;
    static constexpr int32_t kGlowEffect = 20;
    static constexpr float kLaughAfter = 0.75f;
    static constexpr int32_t kMaxClods = 3;
    static constexpr int32_t kSoundLaugh = 104, kSoundBall = 100, kSoundCast = 328, kSoundLeap = 198,
                             kSoundThrust = 109, kSoundClod = 314;

    btBlackOstrel(tqEnv* env, qzSpawnPoint* point, const char* bank, const BattleFighterDesc& desc, int32_t slot,
                  const qzVec3& position, const qzVec3& size, int32_t paletteId);

    bool QueryEnabled() override { return true; }
    void UpdateControl(float dt) override;
    bool WantsIdleDown(float idleDownTime) override;
    void StartIdleDown() override;
    bool TryChargeAttack(float holdTime) override;
    void StartSpecialMove(int32_t kind) override;
    void OnAttackLanded(CombatCore* victim, uint32_t responseFlags) override;
    void OnStateEnter() override;
    void OnStateUpdate() override;
    void OnStateExit() override;

    void FireDarkWave();

    uint8_t m_shotCount = 0;
    float m_bounceUp = 37.0f;
    float m_bounceSoft = 24.0f;
    float m_bounceLow = 12.0f;
    float m_idleDownTime = 0.0f;  // as the last WantsIdleDown heard it

private:
    bool IsOwnState(int32_t state) const { return state >= kStateDigSlash && state <= kStateDirtSlash; }
    float Facing() const { return IsFacingLeft() ? -1.0f : 1.0f; }
    bool PredictedFrameHas(const char* property) const;
    void UpdateCastShot();
    void ThrowClod();
    void EndCast();
};
