#pragma once
// One running particle effect: its emitter and particles, the effect time, and the transform it copies from
// its owning component each update. Listed in its environment's particle system.
#include <cstdint>
#include <memory>

#include "qzList.h"
#include "qzObject.h"
#include "qzParticleEmitter.h"

class qzParticleEffectComponent;
class qzRenderPass;
class qzShapeDraw;

class qzParticleEffect {
public:
    explicit qzParticleEffect(const qzParticleEmitterDesc& desc);
    ~qzParticleEffect();
    qzParticleEffect(const qzParticleEffect&) = delete;
    qzParticleEffect& operator=(const qzParticleEffect&) = delete;

    static void Update(qzParticleEffect* effect, float dt);
    static void Advance(qzParticleEffect* effect, float& time, float dt);
    static void SyncFromOwner(qzParticleEffect* effect);
    // Draws a new velocity for every live particle of every random-velocity module.
    static void RerollVelocities(qzParticleEffect* effect);
    // Places the live particles of each emitter at evenly spaced points of its spawn box, from the minimum
    // corner to the maximum one (a box flat on all axes but one makes a line), so an effect looks settled
    // the frame it is shown.
    void SpreadParticles();

    // Owner gone, emission over, and no live particles (or they may go with it).
    bool IsFinished() const { return !m_owner && !m_running && (m_totalLive == 0 || m_deleteWithLive); }
    qzParticleEmitter* GetEmitter() const { return m_emitters[0].get(); }

    qzListNode<qzParticleEffect> m_node;
    qzParticleEffectComponent* m_owner = nullptr;
    qzTransformComponent m_transform;
    qzRenderPass* m_passes[2] = {nullptr, nullptr};  // engine passes 4 and 3; anim renderers draw in the second
    uint32_t m_totalLive = 0;
    uint32_t m_emitterCount = 1;
    std::unique_ptr<qzParticleEmitter> m_emitters[1];
    uint8_t m_running = 1;
    uint8_t m_deleteWithLive = 0;
    float m_time = 0.0f;  // seconds
    float m_lastDt = 0.0f;  // the step of the current Advance, for the rate modules
    // The X marks of a shape-view module, made at its first update.
    std::unique_ptr<qzShapeDraw> m_shapes;

private:
    static void RunModules(qzParticleEffect* effect, qzParticleEmitter& emitter);
    static void UpdateParticles(qzParticleEffect* effect, qzParticleEmitter& emitter, float dt);
    static void DrawShapes(qzParticleEffect* effect, const qzParticleEmitter& emitter, float dt);
};
