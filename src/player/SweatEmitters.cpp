/*
 * Spawns two sweat emitters for an owner, hands them over as its components, and lets the caller
 * move them or switch their emission. The caller's Pair is the shared state: Create fills it, and
 * the other functions skip a slot that came back null.
 */
#include "player/SweatEmitters.h"

#include "combat/ParticleSpawn.h"
#include "qzEntity.h"
#include "qzParticleEffect.h"
#include "qzParticleEffectComponent.h"
#include "qzRenderPass.h"

namespace SweatEmitters {

void Create(qzEntity* owner, Pair& pair, const qzVec3& offset) {
    const float directions[2] = {1.0f, -1.0f};
    for (int i = 0; i < 2; ++i) {
        qzParticleEffectComponent* emitter = ParticleSpawn::Sweat(owner->GetEnv(), directions[i], 0.0f);
        pair[i] = emitter;
        if (!emitter) continue;
        // Before the first update: the renderer joins its pass then.
        if (qzParticleEffect* effect = emitter->GetEffect()) effect->m_passes[1] = qzRenderPass::Get(kRenderPass);
        emitter->StopEmission();
        owner->AddComponent(emitter, true);
    }
    // Mirrored in x alone: an offset of (0.5, 0.2, 0) puts the second emitter at (-0.5, 0.2, 0).
    Place(pair, offset, qzVec3(-offset.x, offset.y, offset.z));
    for (qzParticleEffectComponent* emitter : pair) {
        if (emitter) emitter->SetParent(&owner->m_transform, qzRenderComponent::kSync_Position);
    }
}

void Place(Pair& pair, const qzVec3& first, const qzVec3& second) {
    if (pair[0]) pair[0]->StoreOffset(first);
    if (pair[1]) pair[1]->StoreOffset(second);
}

void SetRunning(Pair& pair, bool on) {
    for (qzParticleEffectComponent* emitter : pair) {
        // Acts only on a change. An emitter without an effect reads as not running, so switching
        // it off does nothing.
        if (!emitter || IsRunning(emitter) == on) continue;
        if (on) emitter->ResumeEmission();
        else emitter->StopEmission();
    }
}

bool IsRunning(const qzParticleEffectComponent* emitter) {
    return emitter && emitter->GetEffect() && emitter->GetEffect()->m_running;
}

}  // namespace SweatEmitters
