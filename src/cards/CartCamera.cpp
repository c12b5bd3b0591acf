/*
 * Seats the camera behind its target, with a fixed tilt laid over whatever heading the view
 * direction has.
 */
#include "cards/CartCamera.h"

#include <cmath>

void CartCamera::Reset() {
    qzGameCamera::Reset();
    m_pitch = kPitch;
    SetBoundsLocked(true);
    m_eye = qzVec3(0.0f, 0.0f, -10.0f);
    m_target = qzVec3();
    SetOrthographic(false);
    SetClipPlanes(kNear, kFar);
    SetDistance(kDistance);
    m_up = qzVec3(0.0f, 1.0f, 0.0f);
}

void CartCamera::UpdateEye() {
    // Only the heading is read back, so repeated calls do not add up the tilt.
    const float yaw = std::atan2(m_viewDirection.x, m_viewDirection.z);
    const float level = std::cos(m_pitch);
    m_viewDirection = qzVec3(level * std::sin(yaw), -std::sin(m_pitch), level * std::cos(yaw));
    m_eye = m_target - m_viewDirection * (GetDistance() * m_zoom);
}
