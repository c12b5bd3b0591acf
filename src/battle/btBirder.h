#pragma once
// The birder: a bird that never walks or falls. It flies back and forth on its own, bouncing off walls, floor,
// ceiling and the edges of the view, and attacks by charging a dash (a long charge dashes longer).
#include "battle/BattleFighter.h"
#include "combat/HitInfo.h"

class AfterImage;

class btBirder : public BattleFighter {
public:
    static constexpr int32_t kCharacterId = 21;
    static constexpr int32_t kHeroType = 20;
    static constexpr int32_t kStateCharge = kFirstMoveState;
    static constexpr float kCruiseSpeed = 9.0f;
    static constexpr float kBoostExtra = 12.0f;
    static constexpr float kBoostEase = 0.2f;
    static constexpr uint32_t kBoostCurve = 17;  // sine, easing out
    static constexpr float kTrailStop = 0.1333f;
    static constexpr float kChargeTrailStop = 0.25f;
    static constexpr float kLongCharge = 1.25f;
    static constexpr float kShortBoost = 0.5f;
    static constexpr float kLongBoost = 1.5f;
    static constexpr float kChargeRelease = 0.25f;
    static constexpr float kChargeSlowdown = 0.5f;
    static constexpr float kChargeShake = 1.0f;
    static constexpr float kSpawnLift = 0.8f;
    static const HitDesc kBodyHit;

    btBirder(tqEnv* env, qzSpawnPoint* point, const char* bank, const BattleFighterDesc& desc, int32_t slot,
             const qzVec3& position, const qzVec3& size, int32_t paletteId);
    void StartSpecialMove(int32_t kind) override;
    void PostUpdate(float dt) override;
    void OnAttackLanded(CombatCore* victim, uint32_t responseFlags) override;
    void OnStateEnter() override;
    void OnStateUpdate() override;
    void OnStateExit() override;
    // One flight step at the speed; with turnWithWalls a side wall turns the facing too.
    void Fly(float speed, bool turnWithWalls);
    // The speed of the boost: 21 until its last 0.2 s, then easing back to the cruise along the boost's tween.
    float BoostSpeed() const;
    // The trail stops after that long, unless a stop is pending.
    void StopTrailAfter(float seconds);

    float m_directionX = 1.0f;
    float m_directionY = 1.0f;
    float m_directionZ = 0.0f;
    float m_boostTimer = 0.0f;
    float m_chargeTime = 0.0f;
    qzVec3 m_savedSpriteOffset;
    AfterImage* m_trailImage = nullptr;  // the copies behind a boost
};
