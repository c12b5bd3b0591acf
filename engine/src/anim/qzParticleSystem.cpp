/*
 * Creates, updates and deletes the effects of one system's list. An effect and its component point
 * at each other, and an effect outlives its component until Update finds it finished.
 */
#include "qzParticleSystem.h"

#include "qzParticleEffectComponent.h"
#include "qzRenderPass.h"

qzParticleEffectComponent* qzParticleSystem::CreateEffect(qzParticleSystem* system, const qzParticleEmitterDesc& desc) {
    qzParticleEffect* effect = new qzParticleEffect(desc);
    system->m_effects.PushBack(&effect->m_node);
    // Set before the first update, when anim renderers look for their pass.
    effect->m_passes[0] = qzRenderPass::Get(qzRenderPass::kPass_WorldSeeThrough);
    effect->m_passes[1] = qzRenderPass::Get(qzRenderPass::kPass_World);
    effect->m_owner = new qzParticleEffectComponent(effect);
    return effect->m_owner;
}

// component must not be null, since effects whose component is gone have a null owner and would
// match.
void qzParticleSystem::RemoveEffect(qzParticleSystem* system, qzParticleEffectComponent* component) {
    system->m_effects.ForEach([component](qzParticleEffect* effect) {
        if (effect->m_owner == component) delete effect;
    });
}

void qzParticleSystem::Update(qzParticleSystem* system, float dt) {
    system->m_effects.ForEach([dt](qzParticleEffect* effect) { qzParticleEffect::Update(effect, dt); });
    system->m_effects.ForEach([](qzParticleEffect* effect) {
        if (effect->IsFinished()) delete effect;
    });
}

void qzParticleSystem::Clear(qzParticleSystem* system) {
    system->m_effects.ForEach([](qzParticleEffect* effect) { delete effect; });
}
