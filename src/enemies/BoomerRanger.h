/*
 * Declares the ranger's two added states, the times and distances that bound its pacing, and the
 * fields that carry its direction and aim from one walk to the next.
 */
#pragma once
// Built by the object factory for BOOMER_RANGER (120): a walker that paces about its anchor, hops, and throws a
// boomerang once in every walk, upward, downward or alternating.
#include "combat/Knockback.h"
#include "enemies/Enemy.h"

class BoomerRanger : public Enemy {
public:
    enum : int32_t {
        kStateWalk = 15,
        kStateHop = 16,
    };
    static constexpr const char* kBank = "enemies/boomerRanger.anb";
    static constexpr uint16_t kPaletteIndex = 54;
    static constexpr float kWalkSpeed = 2.0f;
    // Tested on every update of the walk, while the wider kAnchorReturn is tested only on entering
    // it.
    static constexpr float kAnchorReach = 3.2f;
    static constexpr float kAnchorReturn = 5.0f;
    static constexpr float kTurnDistance = 2.8f;
    static constexpr float kThrowTime = 1.2f;
    static constexpr float kWalkTime = 2.2f;
    static constexpr float kHopLift = 20.0f;
    static constexpr float kShootPose = 2.0f / 15.0f;
    static constexpr int32_t kThrowSound = 135;

    BoomerRanger(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale);
    ~BoomerRanger() override;

    void OnDamaged(HitInfo& hit) override;
    void OnStateEnter() override;
    void OnStateUpdate() override;

    // Signed: negative walks left, and 0 means that no walk has begun.
    float m_walkSpeed = 0.0f;
    bool m_throwDown = false;
    bool m_alternate = false;
    qzVec3 m_anchor;
    Knockback m_knockback;
    // Seconds of the shooting pose left; at 0 or below, Walk restores the run sequence.
    float m_poseTimer = 0.0f;
    bool m_stationary = false;
    bool m_fixedFacing = false;

private:
    // Both names depend on m_throwDown, so the pose agrees with the throw.
    const char* RunSequence() const { return m_throwDown ? "shootDownRun" : "shootUpRun"; }
    const char* ShootSequence() const { return m_throwDown ? "shootDownRunShoot" : "shootUpRunShoot"; }
    void Walk();
    void ThrowBoomerang();
    qzPhysicsCharacter* Character() const;
};
