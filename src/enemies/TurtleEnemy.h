#pragma once
// Built by the object factory for TURTLE_ENEMY (8): a slow shelled beetle that walks its platform, turning at
// ledges, walls and the room's edge. Its shell turns ordinary hits aside; a kind-5 hit rolls it onto its back,
// where a kind-4 hit wounds it, and another kind-5 hit rolls it back onto its feet.
#include "enemies/Enemy.h"

class TurtleEnemy : public Enemy {
public:
    enum : int32_t {
        kStateWalk = 15,
        kStateOnBack = 16,
        kStateDropUpright = 17,
        kStateFlip = Enemy::kStateStunned,
    };
    static constexpr const char* kBank = "enemies/beetle.anb";
    static constexpr float kWalkSpeed = 2.0f;
    static constexpr float kFlipBack = 4.0f, kFlipLift = 12.0f;
    static constexpr int32_t kFlipSound = 93, kOnBackSound = 94;

    TurtleEnemy(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position);

    void OnStateEnter() override;
    void OnStateUpdate() override;
    uint32_t GetHitResponse(const HitInfo& hit) override;
    void AdjustDamage(HitInfo& hit) override;
    void OnDamaged(HitInfo& hit) override;

    bool m_onBack = false;

private:
    bool IsLyingOnBack() const;
    // Hits that reach its body past the shell: kind 6, flag 0x400, and kind 4 while it lies on its back.
    bool PassesShell(const HitInfo& hit) const;
    qzPhysicsCharacter* Character() const;
};
