#pragma once
// Built by the object factory for BUBBLE_ENEMY (23): a large floating bubble that drifts upward with a gentle
// sideways sway, hurts a player it touches and bursts on contact or when struck. A bubble placed in a level
// stops 0.6 above its node and hovers there ("NOLIMIT" lets it rise off screen); the bubble dragon blows them
// out and bubble zones release them.
#include "enemies/Enemy.h"
#include "objects/EndlessSpawnerLink.h"

class BubbleEnemy : public Enemy {
public:
    enum : int32_t { kStateLaunched = 15 };
    static constexpr const char* kBank = "enemies/bubbles.anb";
    static constexpr float kRiseSpeed = 3.0f;
    static constexpr float kMaxRiseSpeed = 15.0f;
    static constexpr float kHoverAboveNode = 1.4f;  // above the node's spawn height, itself 0.8 below the node
    static constexpr float kSwayWidth = 0.4f;
    static constexpr float kClimbAcceleration = 12.0f;
    static constexpr float kPushDown = -4.0f;
    static constexpr float kLaunchTime = 0.5f;

    // spawnPoint may be null (a blown bubble); a given point is read for its keys only.
    BubbleEnemy(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position);

    void Launch(float vx, float vy);

    void OnStateEnter() override;
    void OnStateUpdate() override;
    uint32_t GetHitResponse(const HitInfo& hit) override;
    void OnDamaged(HitInfo& hit) override;
    void OnAttackLanded(CombatCore* victim, uint32_t flags) override;

    float m_swayX;
    float m_topY;
    float m_swayPhase = 0.0f;
    float m_riseSpeed = kRiseSpeed;
    EndlessSpawnerLink m_spawner;  // set when an endless spawner made it

private:
    void Float();
};
