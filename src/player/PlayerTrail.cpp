/*
 * Turns the owner's movement into a stream of sparkles. Update counts down the emit timer and,
 * when it runs out, sets the kept angle from the motion since the last emission, from a random
 * drift or from the spin, then passes it to Emit.
 */
#include "player/PlayerTrail.h"

#include <cmath>

#include "combat/Debris.h"
#include "qzEntity.h"
#include "qzMath.h"
#include "qzRandom.h"

uint32_t PlayerTrail::s_defaultColour = 0xffffffffu;

PlayerTrail::PlayerTrail(qzEntity* owner) : m_pOwner(owner), m_lastPos(owner->GetPosition()) {}

uint32_t PlayerTrail::StaticTypeId() { return QZ_COMPONENT_TYPE_ID(); }

// The sparkle leaves along (sin angle, cos angle): against the motion for the angle Update keeps.
void PlayerTrail::Emit(float angle) {
    Debris::SpawnTrailSparkle(m_pOwner->GetEnv(), m_pOwner->GetPosition(), m_scale, angle,
                              static_cast<int32_t>(m_colour), 0.0f, 0.0f);
}

void PlayerTrail::Update(float dt) {
    if (!m_active) return;
    m_emitTimer -= dt;
    if (m_spinTimer > 0.0f) m_spinTimer -= dt;
    if (m_emitTimer > 0.0f) return;
    m_emitTimer = kEmitPeriod;
    const qzVec3 position = m_pOwner->GetPosition();
    const bool spinning = m_spinTimer > 0.0f;
    if (!spinning) {
        const qzVec3 motion = position - m_lastPos;
        const float distance = std::sqrt(motion.x * motion.x + motion.y * motion.y + motion.z * motion.z);
        if (distance <= kStillDistance) {
            const float drift = qzRandomRange(kDriftMin, kDriftMax);
            m_angle += drift * dt;
        } else {
            // The quarter turn suits Emit's (sin, cos) direction: motion along (1, 0) gives 0 -
            // pi/2, and the sparkle leaves along (-1, 0).
            m_angle = std::atan2(motion.y / distance, motion.x / distance) - kPi / 2.0f;
        }
    } else {
        m_angle += kSpinSpeed * dt;
        Emit(m_angle + kPi);
        m_lastPos = position;
    }
    float angle = m_angle;
    if (!spinning) {
        // Jitter goes into the local copy, so it never builds up in m_angle.
        const float jitter = qzRandomRange(-kJitter, kJitter);
        angle += jitter;
    }
    Emit(angle);
    m_emitTimer = kEmitPeriod;
    m_lastPos = position;
}
