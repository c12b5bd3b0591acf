#pragma once
// The floating enchantress in a versus battle: light gravity, a slow glide while jump is held, energy shots
// aimed by the animation (one chained shot at most), a charged dash up or down (three in the air at most), and
// a bobbing sprite. Her balls change direction when struck.
#include "battle/BattleFighter.h"
#include "combat/HitInfo.h"
#include "combat/Projectile.h"
#include "qzCameraShake.h"
#include "qzTween.h"

class btEnchantress : public BattleFighter {
public:
    static constexpr int32_t kCharacterId = 12;
    static constexpr int32_t kHeroType = 11;
    enum : int32_t { kStateShot = kFirstMoveState, kStateAirShot = 75, kStateDashWindUp = 76, kStateDashEnd = 77 };
    enum : int32_t { kHitDash, kHitCount };
    static constexpr HitDesc kHits[kHitCount] = {
        {1.0f, 42.0f, qzVec3(0.4f, 0.7f, 0.0f), 3, 5, 0.25f, 3.0f, 0u, nullptr, 0.0f},
    };
    static constexpr float kGravity = -40.0f, kMaxFall = -20.0f;
    static constexpr float kGlideFall = -1.5f, kGlideAnimSpeed = 1.5f;
    static constexpr float kChargeTime = 0.73333335f;
    static constexpr int32_t kMaxAirDashes = 3;
    static constexpr int32_t kGlowEffect = 19;
    static constexpr float kBob = 0.1f, kBobTime = 0.8f;
    static constexpr float kShotSpeed = 20.0f;
    static constexpr float kDashSpeed = 32.0f, kDashRise = 24.0f, kDashTime = 0.38333333f;
    static constexpr int32_t kSoundShotIntro = 186, kSoundShot = 459, kSoundDash = 179;

    btEnchantress(tqEnv* env, qzSpawnPoint* point, const char* bank, const BattleFighterDesc& desc, int32_t slot,
                  const qzVec3& position, const qzVec3& size, int32_t paletteId);

    bool QueryEnabled() override { return true; }
    void UpdateControl(float dt) override;
    void PostUpdate(float dt) override;
    bool TryChargeAttack(float holdTime) override;
    void StartSpecialMove(int32_t kind) override;
    void OnStateEnter() override;
    void OnStateUpdate() override;
    void OnStateExit() override;

    // Every state update starts with it: the air-dash count, then the sprite's bob.
    void UpdateBob(float dt);

    float m_bobOffset = 0.0f;
    uint8_t m_bobDown = 0;
    qzTween m_bobTween;
    float m_spriteBaseY = 0.0f;
    qzVec3 m_savedPush;
    uint8_t m_shotFired = 0;
    qzVec3 m_dashSpriteOffset;
    qzCameraShake m_shaker;
    int32_t m_shotChain = 0;
    int32_t m_airDashes = 0;
    uint8_t m_dashUp = 0;
    qzTween m_shotTween;

private:
    static bool IsOwnState(int32_t state) { return state >= kStateShot && state <= kStateDashEnd; }
    float Facing() const { return IsFacingLeft() ? -1.0f : 1.0f; }
    bool Charging() const;
    void EnterShot(bool air, int32_t prev);
    void UpdateShot(bool air, float dt);
    void AimAndFire();
    void SteerCharge();
};

// The enchantress's energy ball: it flies straight, bursts on any contact or out of view, and a blow reflects it
// faster toward the striker's foes.
class btEnchantressEnergyBall : public Projectile {
public:
    enum : int32_t { kStateFlying = 0, kStateBurst = 1, kStateReflected = 2 };
    static constexpr const char* kBank = "battle/btEnchantressEnergyBall.anb";
    static constexpr uint32_t kBodyMask = 0x2c7, kSpawnTestMask = 0x285;
    static constexpr float kReflectSpeedUp = 1.15f;
    static constexpr float kMaskOffAfter = 0.2f;
    static constexpr HitDesc kHit = {1.0f, 20.0f, qzVec3(0.5f, 1.0f, 0.0f), 0, 2, 0.25f, 0.5f, 0x2000u, nullptr, 0.0f};

    btEnchantressEnergyBall(qzEnv* env, qzEntity* owner, const qzVec3& position, const qzVec3& velocity,
                            const qzVec3& fallback);

    void Update(float dt) override;
    uint32_t GetHitResponse(const HitInfo& hit) override;
    void OnDamaged(HitInfo& hit) override { OnKilled(hit); }
    void OnKilled(HitInfo& hit) override;
    void OnAttackLanded(CombatCore* victim, uint32_t response) override;
    void OnContactBegin(const qzContactInfo& info) override;
    void EnterState(int32_t state);

    int32_t m_state = kStateFlying;
    float m_stateTime = 0.0f;
    uint8_t m_angled = 1;

private:
    void Turn();
};
