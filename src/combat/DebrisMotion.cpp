/*
 * Steers debris pieces one step per Update: around a centre, back and forth in x, or to another
 * depth once a line is crossed. The orbit works out the whole position from its angle and radius,
 * while the sway sets x and z and keeps the y it finds, so a falling piece goes on falling. The
 * tweens run from 0 to 1 and act as blend factors between two stored ends.
 */
#include "combat/DebrisMotion.h"

#include <cmath>

#include "combat/Debris.h"
#include "qzAnimComponent.h"

namespace {
constexpr uint32_t kEaseQuadInOut = 4 * qzTween::kQuad + qzTween::kInOut;

void StartUnitTween(qzTween& tween, uint32_t curve, float duration) {
    tween.m_start = 0.0f;
    tween.m_change = 1.0f;
    tween.Init(curve, duration);
}
}  // namespace

DebrisOrbit::DebrisOrbit(Debris* piece, const qzVec3& centre, float angle, float radius)
    : m_pPiece(piece), m_centre(centre), m_angle(angle), m_radius(radius), m_radiusFrom(radius), m_radiusTo(radius) {
    m_radiusTween.m_change = 1.0f;
    m_radiusTween.m_t = 1.0f;
}

void DebrisOrbit::Update(float dt) {
    m_elapsed += dt;
    m_angle -= dt * m_angularSpeed * kTurnRate;
    // (0, r) turned about z by the angle.
    const qzVec3 offset(-m_radius * std::sin(m_angle), m_radius * std::cos(m_angle), 0.0f);
    m_pPiece->SetPosition(m_centre + offset);
    if (m_elapsed > kAnimateAfter) m_pPiece->m_pAnim->m_speed = 1.0f;
    if (m_shrinkSpeed > 0.0f) m_radius -= m_shrinkSpeed * dt;
    if (!m_radiusTween.IsDone()) {
        // Set from the value before the advance: the radius lags the tween by one step.
        m_radius = m_radiusFrom + (m_radiusTo - m_radiusFrom) * m_radiusTween.m_value;
        m_radiusTween.Advance(dt);
    }
    if (m_pPiece->m_pAnim->GetLoopsLeft() == 0 && m_pPiece->m_pAnim->m_visible) m_pPiece->m_pAnim->SetVisible(false);
}

DebrisSway::DebrisSway(Debris* piece) : m_pPiece(piece), m_from(piece->GetPosition()) {
    m_to = m_from + qzVec3(kWidth, 0.0f, 0.0f);
    StartUnitTween(m_tween, kEaseQuadInOut, kFirstLeg);
}

void DebrisSway::Update(float dt) {
    m_tween.Advance(dt);
    const float y = m_pPiece->GetPosition().y;
    m_from.y = m_to.y = y;
    m_pPiece->SetPosition(m_from + (m_to - m_from) * m_tween.m_value);
    if (m_tween.IsDone()) {
        // Turns the swing round: ends at x 0 and 4 become 4 and 0. The y values need no swap,
        // since both were just set to the piece's own.
        const float oldFromX = m_from.x;
        m_from = m_to;
        m_to.x = oldFromX;
        StartUnitTween(m_tween, kEaseQuadInOut, kLeg);
    }
}

void DebrisDepthSwitch::Update(float) {
    if (!m_pPiece) return;
    const float x = m_pPiece->GetPosition().x;
    const float vx = m_pPiece->m_velocity.x;
    // A piece with no sideways velocity meets neither test, so its depth stays as it is.
    if ((vx < 0.0f && x <= m_thresholdX) || (vx > 0.0f && x >= m_thresholdX)) m_pPiece->SetDepth(m_depth);
}
