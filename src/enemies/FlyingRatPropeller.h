#pragma once
// The propeller a flying rat loses when it dies: a short-lived spinning sprite that dips, then shoots upward
// and away, and is gone after 5 s. Rats of other owners make it too; the caller adds it under the root entity.
#include "qzEntity.h"

class qzAnimComponent;

class FlyingRatPropeller : public qzEntity {
public:
    static constexpr float kLife = 5.0f;
    static constexpr float kSpeedX = 4.5f;
    static constexpr float kStartSpeedY = -5.0f;
    static constexpr float kLift = 70.0f;
    static constexpr float kStartRotation = -3.0f;
    static constexpr float kMinRotation = -5.0f;

    FlyingRatPropeller(qzEnv* env, const qzVec3& position, bool flyLeft);

    void Update(float dt) override;

    float m_age = 0.0f;
    float m_velocityX;
    float m_velocityY = kStartSpeedY;
    float m_spinRate;
    qzAnimComponent* m_pAnim = nullptr;
};
