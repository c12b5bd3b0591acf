#pragma once
// The list of particle effects an environment owns, updated with its scaled step and cleared with it.
#include "qzList.h"
#include "qzParticleEffect.h"

class qzParticleEffectComponent;

class qzParticleSystem {
public:
    qzParticleSystem() = default;
    ~qzParticleSystem() { Clear(this); }
    qzParticleSystem(const qzParticleSystem&) = delete;
    qzParticleSystem& operator=(const qzParticleSystem&) = delete;

    // A new effect at the tail of the list; the caller owns the returned component (usually through an entity).
    static qzParticleEffectComponent* CreateEffect(qzParticleSystem* system, const qzParticleEmitterDesc& desc);
    // Deletes the component's effect now.
    static void RemoveEffect(qzParticleSystem* system, qzParticleEffectComponent* component);
    // Updates every effect in list order, then deletes the finished ones.
    static void Update(qzParticleSystem* system, float dt);
    // Deletes every effect.
    static void Clear(qzParticleSystem* system);

    qzList<qzParticleEffect> m_effects;
};
