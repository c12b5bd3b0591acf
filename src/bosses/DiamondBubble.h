#pragma once
// A diamond in an air bubble (FLOAT_PROJECTILE): the treasure boss shoots it forward, rising and slowing; then it
// drifts, or sinks toward a target, and bursts on touching anything. The dropping kind pops into a bare diamond
// that bounces along the floor four times and bursts on its fifth landing. A kind-27 strike pops the bubble. The
// versus fighter shoots the same object in battle mode (EnableBattleMode): the battle look, a player's hit mask
// and a 2.5 s life. Its maker adds it to the environment's root entity.
#include <cstdint>

#include "bosses/TreasureProp.h"
#include "qzTween.h"

class DiamondBubble : public TreasureProp {
public:
    enum : int32_t { kStateBubble = 0, kStateBare = 1, kStateBurst = 2, kStateDropped = 3 };
    static constexpr const char* kBank = "objects/diemond.anb";
    static constexpr const char* kBattleBank = "battle/diemond.anb";
    static constexpr float kDrop = 2.4f;
    static constexpr uint32_t kMask = 0x82c5;
    static constexpr float kTargetNear = 2.4f, kTargetPull = 26.0f, kSink = 3.85f;
    static constexpr float kBattleLife = 2.5f;
    static constexpr float kBounceSpeed = 8.5f, kBounceLeap = 20.0f, kMaxFall = 16.0f;
    static constexpr float kDroppedHarmless = 0.36667f;
    static constexpr int32_t kMaxBounces = 4;
    static constexpr int32_t kSoundBounce = 278, kSoundBurst = 128;
    static constexpr int32_t kKindPop = 27;
    static const HitDesc kDiamondHit;

    // facingSign > 0 faces right, otherwise left; riseTime in seconds.
    DiamondBubble(qzEnv* env, const qzVec3& position, float facingSign, float riseTime, bool dropDiamond);

    // Once per bubble, before its first update.
    void EnableBattleMode();

    uint32_t GetHitResponse(const HitInfo& hit) override;
    void OnDamaged(HitInfo& hit) override { OnKilled(hit); }
    void OnBlocked(HitInfo& hit) override;
    void OnKilled(HitInfo& hit) override;
    void OnAttackLanded(CombatCore* victim, uint32_t flags) override;
    void OnStateEnter() override;
    void OnStateUpdate() override;

    qzTween m_riseTween;
    float m_riseTime;
    qzVec3 m_target;  // (0, 0, 0): none; set by the boss after construction
    uint8_t m_dropDiamond;
    int32_t m_bounces = 0;
    uint8_t m_battleMode = 0;

private:
    float Facing(float value) const { return IsFacingLeft() ? -value : value; }
    void Fly();
    void Bounce();
    void Pop();
};
