#pragma once
// The gear, gold, lightning and earth balls: magic balls with behaviour of their own. The gear rolls along the
// ground and can be spun up (ten times at most); the gold ball gilds the idle animated tiles it passes; the
// lightning ball bursts into two vertical bolts over a hero; the earth ball holds a dirt block above the
// nearest hero while it charges and drops it when released.
#include <cstdint>

#include "combat/MagicBall.h"
#include "qzEntity.h"
#include "qzTween.h"

class tqEnv;
class DirtBlock;

class GearBall : public MagicBall {
public:
    enum : int32_t { kStateBounce = 3, kStateSpinUp = 4, kStateDrop = 5 };
    static constexpr const char* kBank = "objects/gearBall.anb";
    static constexpr const char* kVersusBank = "battle/gearBall.anb";
    static constexpr int32_t kMaxSpins = 10;
    static constexpr float kTurnPause = 1.0f / 15.0f;
    static constexpr float kGravity = -96.0f;
    static constexpr float kKnockLift = 28.0f;
    static constexpr int32_t kSoundSpin = 337;
    static constexpr int32_t kSoundKnock = 453;

    GearBall(tqEnv* env, const qzVec3& position, const qzVec3& velocity, int32_t kind);
    ~GearBall() override;

    uint32_t GetHitResponse(const HitInfo& hit) override;
    void AdjustDamage(HitInfo& hit) override { hit.desc.damage = 0.0f; }
    void OnDamaged(HitInfo& hit) override;
    void OnAttackLanded(CombatCore*, uint32_t) override {}
    void OnStateEnter() override;
    void OnStateUpdate() override;

    qzSoundEmitter m_secondEmitter;
    float m_turnTimer = 0.0f;
    qzTween m_riseTween;
    int32_t m_spinCount = 0;
    bool m_wasGrounded = false;

private:
    qzVec3 Velocity() const;
    void SetBodyVelocity(const qzVec3& v);
    bool Grounded() const;
    bool WallAhead() const;
    void Reverse();
    void Roll();
};

class GoldBall : public MagicBall {
public:
    static constexpr const char* kBank = "objects/goldBall.anb";
    static constexpr float kReach = 1.6f;
    static constexpr int32_t kMaxTiles = 128;

    GoldBall(tqEnv* env, const qzVec3& position, const qzVec3& velocity);

    uint32_t GetHitResponse(const HitInfo&) override { return 0; }
    void OnKilled(HitInfo&) override {}
    void OnAttackLanded(CombatCore*, uint32_t) override {}
    void OnStateEnter() override;
    void OnStateUpdate() override;

    // The last tile it gilded, held weakly: the spawn manager may remove the tile while the ball stays.
    qzAnimComponent* GildedAnim() const;
    qzEntityRef m_gildedTile;
};

class LightningMagicBall : public MagicBall {
public:
    enum : int32_t { kStateBurst = 3 };
    static constexpr const char* kBank = "objects/lightningBall.anb";
    static constexpr float kHeroTestDelay = 11.0f / 30.0f;
    static constexpr float kHeroReach = 0.2f;
    static constexpr float kBoltSpeed = 25.0f;
    static constexpr int32_t kSoundBurst = 452;

    LightningMagicBall(tqEnv* env, const qzVec3& position, const qzVec3& velocity);

    uint32_t GetHitResponse(const HitInfo& hit) override;
    void OnStateEnter() override;
    void OnStateUpdate() override;

private:
    void Burst();
};

class EarthBall : public MagicBall {
public:
    static constexpr const char* kBank = "objects/earthBall.anb";
    static constexpr int32_t kBlockKind = 6;

    EarthBall(tqEnv* env, const qzVec3& position, const qzVec3& velocity);
    ~EarthBall() override;

    uint32_t GetHitResponse(const HitInfo&) override { return 0; }
    void OnStateEnter() override;
    void OnStateUpdate() override;
    DirtBlock* Block() const;

    qzEntityRef m_block;  // empties itself when the block goes first

private:
    // The block when it is still forming, else null.
    DirtBlock* FormingBlock() const;
};
