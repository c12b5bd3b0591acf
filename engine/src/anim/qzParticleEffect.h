#pragma once
// One running particle effect, listed in its environment's particle system. (Filled in with the particle work.)
#include "qzList.h"

struct qzParticleEffect {
    qzParticleEffect() : m_node(this) {}
    qzParticleEffect(const qzParticleEffect&) = delete;
    qzParticleEffect& operator=(const qzParticleEffect&) = delete;

    static void Update(qzParticleEffect* effect, float dt) { effect->m_time += dt; }

    qzListNode<qzParticleEffect> m_node;
    float m_time = 0.0f;  // seconds
};
