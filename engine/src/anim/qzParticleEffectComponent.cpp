/*
 * Lets a component start, stop and query the effect it points to, doing nothing once that pointer
 * is null.
 */
#include "qzParticleEffectComponent.h"

#include "qzParticleEffect.h"

uint32_t qzParticleEffectComponent::StaticTypeId() { return QZ_COMPONENT_TYPE_ID(); }

qzParticleEffectComponent::~qzParticleEffectComponent() {
    if (!m_effect) return;
    // Must run before m_owner is cleared, so that the last sync still has an owner. The effect
    // itself is not deleted here.
    StopEmission();
    m_effect->m_owner = nullptr;
    m_effect = nullptr;
}

void qzParticleEffectComponent::StopEmission() {
    if (!m_effect) return;
    m_effect->m_running = 0;
    qzParticleEffect::SyncFromOwner(m_effect);
}

void qzParticleEffectComponent::ResumeEmission() {
    if (!m_effect) return;
    m_effect->m_running = 1;
    qzParticleEffect::SyncFromOwner(m_effect);
}

// A detached component counts as finished.
bool qzParticleEffectComponent::IsFinished() const {
    return !m_effect || (!m_effect->m_running && (m_effect->m_totalLive == 0 || m_effect->m_deleteWithLive));
}

// The pointer reaches into the emitter's own module vector, so edits take effect there.
qzParticleModule* qzParticleEffectComponent::FindEmitter(uint32_t type) const {
    if (!m_effect) return nullptr;
    for (qzParticleModule& module : m_effect->GetEmitter()->m_desc.m_modules) {
        if (module.m_type == type) return &module;
    }
    return nullptr;
}
