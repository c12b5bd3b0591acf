#pragma once
// The list of particle effects an environment owns, updated with its scaled step and cleared with it.
#include "qzList.h"
#include "qzParticleEffect.h"

class qzParticleSystem {
public:
    qzParticleSystem() = default;
    ~qzParticleSystem() { Clear(this); }
    qzParticleSystem(const qzParticleSystem&) = delete;
    qzParticleSystem& operator=(const qzParticleSystem&) = delete;

    static void Update(qzParticleSystem* system, float dt);
    // Deletes every effect.
    static void Clear(qzParticleSystem* system);

    qzList<qzParticleEffect> m_effects;
};
