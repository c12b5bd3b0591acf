#pragma once
// The shield-bearer's thrown shield: it flies out slowing down, hovers while its owner holds the attack button
// and then homes back to be caught. A player's hit on it turns it harmless and sends it home early and fast.
#include "combat/HitInfo.h"
#include "combat/Projectile.h"
#include "qzEntity.h"

class btShieldOstrelBigShield : public Projectile {
public:
    enum : int32_t { kStateFlying = 0, kStateCaught = 1, kStateDestroyed = 2 };
    enum : int32_t { kPhaseOutbound = 0, kPhaseHoming = 2, kPhaseHover = 3 };
    static constexpr const char* kBank = "battle/btShieldOstrel.anb";
    static constexpr float kOutboundTime = 0.7f, kBlockedOutboundTime = 0.1333f;
    static constexpr float kHoverDelay = 0.1f;
    static constexpr float kHomingRate = 100.0f, kBlockedHomingRate = 200.0f, kBlockedHomingSpeed = 60.0f;
    // Kept as the table gives it: a squared distance of 4.8, a catch radius of about 2.19.
    static constexpr float kCatchDistanceSquared = 4.8f;
    static constexpr float kBlinkStep = 1.0f / 30.0f;
    // How far short of a wrap edge the shield waits for an owner who crossed it.
    static constexpr float kWrapAimBack = 4.8f;
    static constexpr float kRemoveDelay = 0.02f;
    static constexpr uint32_t kShieldMask = 0x10;
    static constexpr uint32_t kBodyMask = 0x2c7;
    static constexpr uint32_t kSpawnTestMask = 0x8285;
    static constexpr const char* kBodyRect = "world_collision_shield";
    static constexpr qzVec3 kFallbackHalfSize = qzVec3(0.5f, 0.5f, 0.5f);
    static constexpr float kBankUnit = 0.1f;  // bank pixels to world units
    static constexpr float kSpawnFallback = 0.35f;
    static constexpr int32_t kSoundBlocked = 380, kSoundCaught = 412;
    static constexpr HitDesc kHit = {1.0f, 20.0f, qzVec3(0.5f, 1.0f, 0.0f), 0, 2, 0.25f, 1.0f, 0x2000u, nullptr, 0.0f};

    btShieldOstrelBigShield(qzEnv* env, qzEntity* owner, const qzVec3& position, const qzVec3& velocity);

    void Update(float dt) override;
    uint32_t GetHitResponse(const HitInfo& hit) override;
    void OnBlocked(HitInfo& hit) override;
    void OnDamaged(HitInfo&) override {}
    void OnKilled(HitInfo&) override {}
    void OnAttackLanded(CombatCore*, uint32_t) override {}
    void OnContactBegin(const qzContactInfo& info) override;
    void RequestState(int32_t state);
    // The owner's attack button (or the test's stand-in for it).
    bool OwnerHoldsAttack() const;

    qzEntityRef m_owner;
    int32_t m_state = kStateFlying;
    int32_t m_requestedState = -1;
    float m_stateTime = 0.0f;
    int32_t m_phase = kPhaseOutbound;
    float m_speed = 0.0f;
    qzVec3 m_direction;
    qzVec3 m_acceleration;
    float m_rate = 0.0f;
    float m_targetSpeed = 0.0f;
    uint8_t m_blocked = 0;
    float m_flashTimer = 0.0f;
    float m_age = 0.0f;
    // Where it homes; fixed once the owner stands in a wrap area, so it does not chase the owner's image.
    qzVec3 m_aim;
    uint8_t m_aimFixed = 0;

private:
    void UpdateAim();
    void EnterState(int32_t state);
    void Fly(float dt);
};
