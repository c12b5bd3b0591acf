#pragma once
// The fire, dark and ice balls: magic balls with the attack of their creator's kind. A blow that sends things
// back (attack kind 5) turns a wizard's ball into a lob that hurts enemies; the fire and dark balls burst in
// an "explode" of their own and remember whether they killed (a far kill with the relic's fire earns an
// achievement).
#include <cstdint>

#include "combat/MagicBall.h"

class tqEnv;

// What the fire and dark balls share: their start point and kill mark, the lob and the explosion.
class StrikingMagicBall : public MagicBall {
public:
    enum : int32_t { kStateLob = 3 };
    static constexpr uint32_t kLobMask = 0x8287;
    static constexpr uint32_t kIceLobMask = 0x82c7;
    static constexpr float kLobLift = 24.0f;
    static constexpr float kLobGravityScale = 2.0f;
    static constexpr float kLobTimeLimit = 5.0f;
    static constexpr uint32_t kLobHitFlag = 0x80000;
    static constexpr float kFarKill = 32.0f;
    static constexpr uint32_t kAchievementFarKill = 20;
    static constexpr int32_t kFireRelic = 1;

    StrikingMagicBall(tqEnv* env, const qzVec3& position, const qzVec3& velocity, int32_t kind);

    // Marks a lethal landing (the relic's fire counts as used) and bursts on any landing.
    void OnAttackLanded(CombatCore* victim, uint32_t response) override;

    // The lob after a send-back blow: thrown up at 24 along the facing, falling at twice the gravity; a
    // wizard's ball takes the team mask and its wizard attack first.
    static void EnterLob(MagicBall& ball, uint32_t collisionMask, bool addLobFlag, uint32_t wizardMask,
                         const HitDesc& wizardAttack);
    // Bursts at 5 s in the lob or on touching something while falling.
    static void UpdateLob(MagicBall& ball);
    // Turns to the side a hit came from (a zero x keeps the facing).
    static void TurnToHit(MagicBall& ball, const HitInfo& hit);
    // The attack direction's x is negated for a ball flying left (the core turns it by the facing again).
    static void MirrorAttackForFlight(MagicBall& ball);
    // A ball's strike: attack kind 2 with the other fields given.
    static HitDesc BallHit(float damage, float force, const qzVec3& direction, float stun, float rehit);
    // Harmless and still from now on, and no longer a magic projectile to other balls.
    static void Settle(MagicBall& ball);

    qzVec3 m_startPos;
    uint8_t m_killMark = 0;

protected:
    // The explosion: "explode" once, harmless, still, and no longer a magic projectile to other balls.
    void EnterExplosion();
    void UpdateExplosion();
    // Whether a hit of attack kind 2 from another magic ball flying this ball's way passes through it.
    bool PassesSameWayBall(const HitInfo& hit) const;
    // The answer after the class's own rules: a contact hurts only with its flag, kinds 6 and 2 always strike,
    // nothing strikes a charging ball or by a down-thrust, a send-back blow asks for sparks.
    uint32_t BaseResponse(const HitInfo& hit) const;
};

class FireBall : public StrikingMagicBall {
public:
    static constexpr int32_t kKindWand = kKindInstantA;
    static constexpr const char* kBank = "objects/fireBall.anb";

    FireBall(tqEnv* env, const qzVec3& position, const qzVec3& velocity, int32_t kind);

    uint32_t GetHitResponse(const HitInfo& hit) override;
    void OnKilled(HitInfo& hit) override;
    void OnStateEnter() override;
    void OnStateUpdate() override;

private:
    void Reflect(const HitInfo& hit);
};

class DarkBall : public StrikingMagicBall {
public:
    static constexpr const char* kBank = "objects/darkBall.anb";
    static constexpr float kPaletteSpeed = 0.4f;
    static constexpr float kViewMargin = 3.0f;

    DarkBall(tqEnv* env, const qzVec3& position, const qzVec3& velocity, int32_t kind);

    uint32_t GetHitResponse(const HitInfo& hit) override;
    void OnKilled(HitInfo&) override { m_stateMachine.RequestState(kStateBursting); }
    void OnStateEnter() override;
    void OnStateUpdate() override;

    float m_paletteTime = 0.0f;
};

class IceBall : public MagicBall {
public:
    static constexpr const char* kBank = "objects/iceBall.anb";
    static constexpr float kSnowflakeFall = -5.0f;
    static constexpr float kSnowflakeDropTimer = 0.5f;
    static constexpr float kDropInterval = 5.0f / 12.0f;
    static constexpr float kPlayerSideLift = 0.95f;

    IceBall(tqEnv* env, const qzVec3& position, const qzVec3& velocity, int32_t kind, float dropTimer);

    uint32_t GetHitResponse(const HitInfo& hit) override;
    void OnKilled(HitInfo& hit) override;
    void OnStateEnter() override;
    void OnStateUpdate() override;

    float m_baseDepth = 0.0f;
    float m_dropTimer;
};
