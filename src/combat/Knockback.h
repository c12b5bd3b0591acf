#pragma once
// Pushes from outside a body's own movement: the shove of a struck object that slows to a stop (Knockback), a
// push that fades linearly per axis (ExternalVelocity), and the versus fighters' delayed launch
// (BattleDelayedImpulse). Each writes the extra velocity of a plain physics component, which the next step
// adds once, or the velocity of a character controller.
#include <cstdint>

#include "qzObject.h"
#include "qzVec3.h"

class qzEnv;
class qzPhysicsComponent;

class Knockback : public qzComponent {
public:
    static constexpr uint32_t kNameCodeStrong = 165;  // pushes 2.5 times as strong
    static constexpr uint32_t kNameCodeNone = 166;    // no knockback at all
    static constexpr float kStrongFactor = 2.5f;
    static constexpr float kScreenEdgeMargin = -1.0f;  // a push ends within 1 unit of the view's edge

    void Update(float dt) override;
    uint32_t GetTypeId() const override { return StaticTypeId(); }
    static uint32_t StaticTypeId();

    // The decay moves the velocity towards 0 only when it carries the velocity's sign.
    void Start(float velocity, float active, float decay);
    void SetVelocity(float velocity);
    bool IsActive() const { return m_active > 0.0f; }

    qzPhysicsComponent* m_pPhysics = nullptr;
    qzEnv* m_pEnv = nullptr;
    float m_waterFactor = 0.5f;
    uint8_t m_bInWater = 0;
    uint8_t m_bStopAtScreenEdge = 1;
    float m_velocity = 0.0f;  // units per second
    float m_active = 0.0f;
    float m_decay = 0.0f;  // units per second per second
    float m_delay = 0.0f;  // seconds

private:
    void ApplyNameCodes();
};

class ExternalVelocity : public qzComponent {
public:
    void Update(float dt) override;
    void Reset();
    // Time left over duration per axis, 0 where the duration is 0.
    qzVec3 GetRemainingRatio() const;
    float GetRemainingRatioX() const { return GetRemainingRatio().x; }
    // The push now: each axis's start velocity scaled by its time left.
    qzVec3 GetCurrentVelocity() const {
        const qzVec3 ratio = GetRemainingRatio();
        return qzVec3(ratio.x * m_startVelocity.x, ratio.y * m_startVelocity.y, ratio.z * m_startVelocity.z);
    }
    // A push still runs: some axis has time left.
    bool IsActive() const { return m_timeLeft.x != 0.0f || m_timeLeft.y != 0.0f || m_timeLeft.z != 0.0f; }

    qzPhysicsComponent* m_pPhysics = nullptr;
    qzVec3 m_startVelocity;
    qzVec3 m_timeLeft;  // seconds
    qzVec3 m_duration;  // seconds
};

class BattleDelayedImpulse : public qzComponent {
public:
    void Update(float dt) override;
    void Fire();

    qzPhysicsComponent* m_pTarget = nullptr;
    uint8_t m_bFired = 0;
    qzVec3 m_launchVelocity;
    qzVec3 m_controllerVelocity;
    qzVec3 m_controllerAcceleration;
    float m_timer = 0.0f;  // seconds
};
