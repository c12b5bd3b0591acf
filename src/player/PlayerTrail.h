#pragma once
// Particles left behind a moving character (every versus fighter has one, switched on and off by the fighter):
// one every 0.05 s pointed against the motion, circling while the owner stands, and a pair half a turn apart
// while the owner asks for a spin.
#include <cstdint>

#include "qzObject.h"
#include "qzVec3.h"

class qzEntity;

class PlayerTrail : public qzComponent {
public:
    static constexpr float kEmitPeriod = 0.05f;
    static constexpr float kStillDistance = 0.1f;
    static constexpr float kDriftMin = 20.0f;  // radians per second while the owner stands
    static constexpr float kDriftMax = 25.0f;
    static constexpr float kSpinSpeed = 30.0f;
    static constexpr float kJitter = 0.25f;
    static constexpr float kScale = 0.6f;
    static uint32_t s_defaultColour;

    explicit PlayerTrail(qzEntity* owner);

    void Update(float dt) override;
    uint32_t GetTypeId() const override { return StaticTypeId(); }
    static uint32_t StaticTypeId();

    qzEntity* m_pOwner;
    uint8_t m_active = 0;
    float m_emitTimer = 0.0f;
    float m_spinTimer = 0.0f;
    float m_angle = 0.0f;
    float m_scale = kScale;
    qzVec3 m_lastPos;
    uint32_t m_colour = s_defaultColour;

private:
    void Emit(float angle);
};
