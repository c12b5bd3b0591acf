#pragma once
// The explosion of the alchemist's component powder (EXPLOSION_CHAIN, 218). A chain made close to another whose
// "chain" window is open merges into it: the older one grows a stage and the newer one goes. At its third stage
// it shrinks and bursts into a core blast, four shards along the axes and a ring of explosions, all striking
// with one attack id.
#include <cstdint>

#include "combat/CombatCore.h"
#include "combat/CombatListener.h"
#include "qzEntity.h"
#include "qzSoundEmitter.h"

class qzAnimComponent;
class qzEnv;

class ExplosionChain : public qzEntity, public CombatListener {
public:
    static constexpr uint32_t kObjectType = 218;
    static constexpr const char* kBank = "playerPlague/component.anb";
    static constexpr float kLinkRange = 1.6f, kStage2LinkRange = 2.8f;
    static constexpr uint32_t kMergeScan = 5;
    static constexpr float kShardSpeed = 27.0f;
    static constexpr float kHiddenAfterBurst = 0.25f;
    static constexpr int32_t kSoundGrow = 561, kSoundLinkClosed = 562, kSoundBurst = 560, kSoundShard = 102;
    static const HitDesc kComponentHit;
    static const HitDesc kComponentShardHit;

    // Not linked anywhere: the bomb adds it under the environment's root and sets its knockback direction.
    ExplosionChain(qzEnv* env, const qzVec3& position, int32_t owner);
    ~ExplosionChain() override;

    void Update(float dt) override;
    // The attack pushes along x, whatever way the chain faces.
    void SetKnockbackDirection(float x);
    void Grow();
    // While the other chain's "chain" window is open: the position lies within 1.6 of it (2.8 at stage 2).
    static bool IsInLinkRange(const ExplosionChain* other, const qzVec3& position);
    // Grows the first of the root's first five chains (this one aside) in link range.
    bool TryMerge();
    // The same for any point: a component bomb drifting into a chain's window is taken in by it.
    static bool GrowChainInRange(qzEnv* env, const qzVec3& position, const ExplosionChain* except);

    uint32_t GetAttackId() const { return m_core.GetAttackHitInfoConst().attackId; }

    qzAnimComponent* m_pAnim = nullptr;
    float m_depth = -1.0f;
    CombatCore m_core;
    qzSoundEmitter m_sound;
    float m_burstTimer = 0.0f;
    int32_t m_linkState = 0;  // 0 before, 1 during, 2 after the "chain" window
    uint8_t m_alive = 1;
    uint8_t m_stage = 1;

private:
    void RenewAttack();
    void Burst();
    void SpawnShards();
    void Shake(float intensity, float duration);
};
