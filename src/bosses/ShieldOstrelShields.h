#pragma once
// The shields the shield-bearer of the sepia battle throws. The big shield flies out straight (slowing, hovering,
// then homing back to the thrower's hand) or along a two-tween arc; the small shield is a light box that flies
// diagonally and bounces off walls and the bands near the view's top and bottom. Nothing damages either: every
// blow is blocked. The thrower adds them to the root, keeps plain pointers and kills them when it catches them.
#include <cstdint>

#include "combat/CombatCore.h"
#include "combat/CombatListener.h"
#include "qzEntity.h"
#include "qzSoundEmitter.h"
#include "qzStateMachine.h"
#include "qzTween.h"

class qzAnimComponent;
class qzPhysicsComponent;

class BigShield : public qzEntity, public CombatListener, public StateListener {
public:
    enum : int32_t { kStateActive = 0, kStateCaught = 1 };
    enum : int32_t { kModeStraight = 0, kModeHomeBack = 2, kModeHover = 3, kModeArcOut = 4, kModeArcBack = 5 };
    static constexpr const char* kBank = "enemies/shieldOstrelBoss.anb";
    static const HitDesc kHit;

    BigShield(qzEnv* env, const qzVec3& position, const qzVec3& velocity);
    ~BigShield() override;

    // From now on the shield eases out to the landing point, dipping arcHeight off the midpoint line, and then
    // back to the thrower.
    void ThrowArc(float x, float y, float z, float arcHeight);
    // The entity that the home-back and the arcs steer to; null leaves the shield on its course.
    void SetThrower(qzEntity* thrower) { qzEntityRef::Set(&m_thrower, thrower); }

    uint32_t GetHitResponse(const HitInfo&) override { return kHitBlocked; }
    void OnBlocked(HitInfo&) override;
    void OnStateEnter() override;
    void OnStateUpdate() override;
    void OnStateExit() override {}
    int32_t GetState() const { return m_stateMachine.GetState(); }

    float m_turnBackX = 0.0f;
    int32_t m_flightMode = kModeStraight;
    float m_hoverTime = 0.1f;
    bool m_swoopReturn = false;

    qzAnimComponent* m_pAnim = nullptr;
    qzStateMachine m_stateMachine;
    qzSoundEmitter m_sound;
    CombatCore m_combat;
    qzVec3 m_velocity;
    float m_speed = 0.0f;
    qzVec3 m_direction;
    float m_speedRamp = 0.0f;
    float m_speedCap = 0.0f;
    qzVec3 m_acceleration;
    qzTween m_xTween, m_yTween;
    qzVec3 m_arcStart, m_arcTarget, m_arcEnd;
    bool m_arcRising = true;
    float m_arcHeight = 0.0f;
    qzEntityRef m_thrower;

private:
    void UpdateStraight(float dt);
    void UpdateHomeBack(float dt);
    void UpdateArcOut();
    void UpdateArcBack();
};

class SmallShield : public qzEntity, public CombatListener, public StateListener {
public:
    enum : int32_t { kStateFlying = 0 };
    static constexpr float kSpeed = 16.0f;
    static constexpr float kViewBand = 4.2f;  // turns this far inside the view's top and bottom edges
    static const HitDesc kHit;

    SmallShield(qzEnv* env, qzEntity* owner, const qzVec3& position, const qzVec3& direction);
    ~SmallShield() override;

    uint32_t GetHitResponse(const HitInfo&) override { return kHitBlocked; }
    void OnBlocked(HitInfo& hit) override;
    void OnStateEnter() override;
    void OnStateUpdate() override;
    void OnStateExit() override {}

    qzStateMachine m_stateMachine;
    CombatCore m_combat;
    qzAnimComponent* m_pAnim = nullptr;
    qzPhysicsComponent* m_pBody = nullptr;
    qzSoundEmitter m_sound;
    qzVec3 m_direction;
    qzEntity* m_owner;
};
