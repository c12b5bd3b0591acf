#pragma once
// A javelin of the hat boss (HatOstrelBoss): thrown in volleys in a high arc, it sticks in the floor inside the room's inner band and
// quivers; released by the boss (or struck by its attack) it springs up, hovers and shoots down at the nearest hero;
// a hero's kind-5 strike pops a stuck one out, or knocks a flying one away, so that it hurts enemies instead.
// It has no physics body: it moves its own position.
#include <cstdint>

#include "bosses/HatOstrelProjectile.h"
#include "qzCameraShake.h"
#include "qzTween.h"

class HatOstrelJavelin : public HatOstrelProjectile {
public:
    static constexpr const char* kBank = "enemies/hatOstrelJavelin.anb";
    enum : int32_t {
        kStateFlying = 0,
        kStateStuck = 1,
        kStateSpringUp = 2,
        kStateHover = 3,
        kStateLaunch = 4,
        kStatePoppedOut = 6,
        kStateKnockedAway = 7,
        kStateGone = 8,
    };
    static constexpr float kSpringHeight = 15.2f, kLaunchSpeed = 22.0f;
    static constexpr float kPopSpeedX = 10.0f, kPopSpeedY = 25.0f, kKnockSpeedX = 15.0f;
    static constexpr float kKnockGrace = 0.1f;

    HatOstrelJavelin(qzEnv* env, const qzVec3& position, const qzVec3& velocity);

    uint32_t GetHitResponse(const HitInfo& hit) override;
    void OnKilled(HitInfo& hit) override;
    void OnAttackLanded(CombatCore* victim, uint32_t flags) override;
    void OnStateEnter() override;
    void OnStateUpdate() override;

    bool m_bRelease = false;
    qzVec3 m_riseFrom, m_riseTo;
    qzTween m_riseTween;
    int32_t m_spinStep = 0;
    float m_spinTimer = 0.0f;
    qzVec3 m_offsetBase;
    qzCameraShake m_quiver;

private:
    void PoseByVelocity();
    void Spin(float dt);
    void SetPose(int32_t frame, float rotation);
    bool OutOfView() const;
};
