#pragma once
// The mine-cart ride's perspective chase camera: it looks along its view direction, tilted down by the pitch,
// from the distance (times the zoom) behind its target, which follows the cart's look-ahead point.
#include "qzGameCamera.h"

class CartCamera : public qzGameCamera {
public:
    static constexpr float kPitch = 0.2f;
    static constexpr float kNear = 6.61f;
    static constexpr float kFar = 2000.0f;
    static constexpr float kDistance = 20.0f;

    void Reset() override;
    void UpdateEye() override;

    float m_pitch = kPitch;  // radians below the horizontal
};
