#include "player/PlayerTrail.h"

#include <cmath>

#include "combat/ParticleSpawn.h"
#include "qzEntity.h"
#include "qzParticleEffect.h"
#include "qzParticleEffectComponent.h"
#include "qzRandom.h"

namespace {
constexpr float kPi = 3.14159265f;

bool BurstDone(const qzParticleEffectComponent* handle) {
    const qzParticleEffect* effect = handle->GetEffect();
    return !effect || effect->GetEmitter()->m_elapsed > 0.0f;
}
}  // namespace

uint32_t PlayerTrail::s_defaultColour = 0xffffffffu;

PlayerTrail::PlayerTrail(qzEntity* owner) : m_pOwner(owner), m_lastPos(owner->GetPosition()) {}

PlayerTrail::~PlayerTrail() {
    for (qzParticleEffectComponent* handle : m_pending) delete handle;
}

uint32_t PlayerTrail::StaticTypeId() { return QZ_COMPONENT_TYPE_ID(); }

void PlayerTrail::Emit(float angle) {
    qzParticleEffectComponent* handle = ParticleSpawn::TrailParticle(m_pOwner->GetEnv(), angle, m_scale, m_colour);
    if (!handle) return;
    handle->m_position = m_pOwner->GetPosition();
    m_pending.push_back(handle);
}

void PlayerTrail::Update(float dt) {
    for (size_t i = 0; i < m_pending.size();) {
        if (BurstDone(m_pending[i])) {
            delete m_pending[i];
            m_pending[i] = m_pending.back();
            m_pending.pop_back();
        } else {
            ++i;
        }
    }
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
            m_angle = std::atan2(motion.y / distance, motion.x / distance) - kPi / 2.0f;
        }
    } else {
        m_angle += kSpinSpeed * dt;
        Emit(m_angle + kPi);
        m_lastPos = position;
    }
    float angle = m_angle;
    if (!spinning) {
        const float jitter = qzRandomRange(-kJitter, kJitter);
        angle += jitter;
    }
    Emit(angle);
    m_emitTimer = kEmitPeriod;
    m_lastPos = position;
}
