#include "qzParticleSystem.h"

void qzParticleSystem::Update(qzParticleSystem* system, float dt) {
    system->m_effects.ForEach([dt](qzParticleEffect* effect) { qzParticleEffect::Update(effect, dt); });
}

void qzParticleSystem::Clear(qzParticleSystem* system) {
    system->m_effects.ForEach([](qzParticleEffect* effect) {
        qzList<qzParticleEffect>::Remove(&effect->m_node);
        delete effect;
    });
}
