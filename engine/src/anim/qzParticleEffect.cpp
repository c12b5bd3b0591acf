/*
 * Simulates the emitters of one effect. Each Update copies the owner's transform, lets running
 * emitters give birth to particles, then moves, ages and kills the live ones and passes the
 * survivors to the renderers. Modules run in list order, so a module that emits has to stand
 * before those that place, launch or time its newborns. Particles are reached through the
 * emitter's live list, which holds slot numbers into the position, velocity and life arrays. Once
 * no emitter is running, emission stops but the remaining particles are still updated.
 */
#include "qzParticleEffect.h"

#include <vector>

#include "qzAssert.h"
#include "qzBox.h"
#include "qzParticleEffectAnimRenderer.h"
#include "qzParticleEffectComponent.h"
#include "qzRandom.h"
#include "qzShapeDraw.h"

namespace {
// base + (u1 range.x, u2 range.y, u3 range.z), the three numbers drawn z first.
qzVec3 RandomVelocity(const qzParticleModule& module, float time) {
    const qzVec3 base = module.m_values[0].EvalVector(time);
    const qzVec3 range = module.m_values[1].EvalVector(time);
    // Separate statements fix the order of the draws; as constructor arguments their order would
    // be up to the compiler, and the same random sequence could give other velocities.
    const float u3 = qzRandomFloat(1.0f);
    const float u2 = qzRandomFloat(1.0f);
    const float u1 = qzRandomFloat(1.0f);
    return qzVec3(base.x + u1 * range.x, base.y + u2 * range.y, base.z + u3 * range.z);
}

// Modes 0 and 1 kill above the threshold on y and x, modes 2 and 3 below it. The tests are strict:
// in mode 2 with threshold -5, a particle at y = -5 lives and one at -5.1 dies. Other modes kill
// nothing.
bool KilledByPlane(const qzParticleModule& module, const qzVec3& p) {
    switch (module.m_mode) {
        case 0: return p.y > module.m_threshold;
        case 1: return p.x > module.m_threshold;
        case 2: return p.y < module.m_threshold;
        case 3: return p.x < module.m_threshold;
        default: return false;
    }
}
}  // namespace

qzParticleEffect::qzParticleEffect(const qzParticleEmitterDesc& desc) : m_node(this) {
    m_emitters[0].reset(new qzParticleEmitter(desc));
}

qzParticleEffect::~qzParticleEffect() {
    m_node.Unlink();
    if (m_owner) m_owner->Detach();
}

void qzParticleEffect::SyncFromOwner(qzParticleEffect* effect) {
    const qzParticleEffectComponent* owner = effect->m_owner;
    // An effect without an owner keeps the transform it already has.
    if (!owner) return;
    // A component that follows its parent's position already carries its offset in that position.
    const bool followsParent = owner->m_parent && (owner->m_syncFlags & qzRenderComponent::kSync_Position);
    effect->m_transform.m_position = followsParent ? owner->m_position : owner->m_position + owner->m_localOffset;
    effect->m_transform.m_scale = owner->m_scale;
    effect->m_transform.m_rotation = owner->m_rotation;
}

void qzParticleEffect::RunModules(qzParticleEffect* effect, qzParticleEmitter& emitter) {
    uint32_t emitted = 0;
    const float time = effect->m_time;
    const uint16_t* live = emitter.GetLive();
    // The particles born in this update are the last ones of the live list.
    auto newSlot = [&](uint32_t i) { return live[emitter.m_liveCount - emitted + i]; };
    qzVec3* positions = emitter.GetPositions();
    qzVec3* velocities = emitter.GetVelocities();
    for (qzParticleModule& module : emitter.m_desc.m_modules) {
        // Recycling for a later module may have killed some of this update's newborns.
        if (emitted > emitter.m_liveCount) emitted = emitter.m_liveCount;
        switch (module.m_type) {
            case kParticleNode_EmissionRate: {
                const float rate = module.m_values[0].EvalScalar(time) + qzRandomFloat(module.m_values[1].EvalScalar(time));
                const float total = rate * effect->m_lastDt + module.m_carry;
                // Rounds to the nearest whole particle and carries only a positive remainder: a
                // total of 2.4 emits 2 and carries 0.4, while 2.8 emits 3 and carries nothing. The
                // carry is based on the number asked for, not on what Emit returned.
                const uint32_t n = total + 0.5f > 0.0f ? uint32_t(total + 0.5f) : 0u;
                emitted += emitter.Emit(n);
                module.m_carry = total - float(n);
                if (module.m_carry < 0.0f) module.m_carry = 0.0f;
                break;
            }
            case kParticleNode_Burst: {
                const float count = module.m_values[0].EvalScalar(time);
                emitted += emitter.Emit(count > 0.0f ? uint32_t(count) : 0u);
                // An elapsed time beyond the duration makes Advance skip this emitter from the
                // next update on, so the burst happens once. The modules after this one still run
                // now and set up its particles.
                emitter.m_desc.m_duration = 0.5f;
                emitter.m_elapsed = 1.0f;
                break;
            }
            case kParticleNode_BoxSpawn: {
                if (!emitted) break;
                qzBox box;
                const qzVec3 centre = module.m_values[0].EvalVector(time);
                const qzVec3 half = module.m_values[1].EvalVector(time);
                box.Set(centre, half.x, half.y, half.z);
                for (uint32_t i = 0; i < emitted; ++i) {
                    const uint16_t slot = newSlot(i);
                    qzVec3 direction(0.0f, 0.0f, 0.0f);
                    // The box call also receives direction, which the speed below scales into a
                    // velocity. A random velocity module later in the list overwrites that
                    // velocity.
                    positions[slot] = module.m_surface ? box.RandomSurfacePoint(module.m_values[2].EvalVector(time).x, direction)
                                                       : box.RandomPoint(direction);
                    const float speed = module.m_values[3].EvalScalar(time) + qzRandomFloat(1.0f) * module.m_values[4].EvalScalar(time);
                    if (velocities) velocities[slot] = direction * speed;
                }
                break;
            }
            case kParticleNode_RandomVelocity:
                if (!emitted || !velocities) break;
                for (uint32_t i = 0; i < emitted; ++i) velocities[newSlot(i)] = RandomVelocity(module, time);
                break;
            case kParticleNode_Lifetime: {
                QZ_ASSERT_TEXT(emitter.HasProp(kParticleProp_InitLife) && emitter.HasProp(kParticleProp_Life),
                               "pParent->HasProp( kParticleProp_InitLife ) && pParent->HasProp( kParticleProp_Life )");
                float* initLife = emitter.GetInitLife();
                const float base = module.m_values[0].EvalScalar(time);
                const float range = module.m_values[1].EvalScalar(time);
                for (uint32_t i = 0; i < emitted && initLife; ++i) {
                    // With base 2 and range 1, a draw of 0.5 gives a life of 2.5. A zero range
                    // draws no number and so leaves the random sequence where it was.
                    initLife[newSlot(i)] = range == 0.0f ? base : base + qzRandomFloat(1.0f) * range;
                }
                break;
            }
            case kParticleNode_Emitter:
                QZ_ASSERT_TEXT(false, "0", "an emitter used as a module");
                break;
            // Acceleration, kill planes and drawing concern all live particles, not just newborns;
            // UpdateParticles and Update handle them.
            default:
                break;
        }
    }
    // The clamp in the loop runs before each module, so the last module's effect on the live count
    // needs this one.
    if (emitted > emitter.m_liveCount) emitted = emitter.m_liveCount;
    if (emitter.m_desc.m_localSpace == 0) {
        // Modules place newborns relative to the effect. Its position is added once, at birth, so
        // these particles stay behind when the effect moves later.
        for (uint32_t i = 0; i < emitted; ++i) positions[newSlot(i)] += effect->m_transform.m_position;
    }
}

// Spaces the live particles evenly along the diagonal of the first spawn box, from its low corner
// to its high one. Four particles land at 1/8, 3/8, 5/8 and 7/8 of the way; the half step keeps
// them off the corners.
void qzParticleEffect::SpreadParticles() {
    for (uint32_t e = 0; e < m_emitterCount; ++e) {
        qzParticleEmitter& emitter = *m_emitters[e];
        const qzParticleModule* spawn = nullptr;
        for (const qzParticleModule& module : emitter.m_desc.m_modules) {
            if (module.m_type == kParticleNode_BoxSpawn) {
                spawn = &module;
                break;
            }
        }
        if (!spawn || emitter.m_liveCount == 0) continue;
        const qzVec3 centre = spawn->m_values[0].EvalVector(m_time);
        const qzVec3 half = spawn->m_values[1].EvalVector(m_time);
        qzVec3 origin = centre - half;
        if (emitter.m_desc.m_localSpace == 0) origin += m_transform.m_position;
        const qzVec3 span = half * 2.0f;
        const uint16_t* live = emitter.GetLive();
        qzVec3* positions = emitter.GetPositions();
        const float n = float(emitter.m_liveCount);
        for (uint32_t i = 0; i < emitter.m_liveCount; ++i) {
            positions[live[i]] = origin + span * ((float(i) + 0.5f) / n);
        }
    }
}

void qzParticleEffect::Advance(qzParticleEffect* effect, float& time, float dt) {
    // Update passes m_time itself by reference, so the modules run below already evaluate their
    // curves at the new time.
    time += dt;
    // Cleared here and set again by an emitter that is waiting for its start or still emitting. If
    // none is, Update stops calling Advance.
    effect->m_running = 0;
    effect->m_lastDt = dt;
    for (uint32_t e = 0; e < effect->m_emitterCount; ++e) {
        qzParticleEmitter& emitter = *effect->m_emitters[e];
        if (time < emitter.m_desc.m_startTime) {
            effect->m_running = 1;
            continue;
        }
        // A duration of 0 or less sets no end. The test comes before dt is added: with duration 1
        // and steps of 0.4 the emitter runs at elapsed 0, 0.4 and 0.8, then stops at 1.2.
        if (emitter.m_desc.m_duration > 0.0f && emitter.m_elapsed >= emitter.m_desc.m_duration) continue;
        emitter.m_elapsed += dt;
        effect->m_running = 1;
        RunModules(effect, emitter);
    }
}

void qzParticleEffect::UpdateParticles(qzParticleEffect* effect, qzParticleEmitter& emitter, float dt) {
    const uint16_t* live = emitter.GetLive();
    qzVec3* positions = emitter.GetPositions();
    qzVec3* velocities = emitter.GetVelocities();
    float* life = emitter.GetLife();
    const float* initLife = emitter.GetInitLife();
    for (uint32_t i = 0; i < emitter.m_liveCount; ++i) {
        const uint16_t slot = live[i];
        // Newborns are already in the live list, so they move and age in the update that made
        // them. The move uses the velocity from before this update's acceleration, which follows
        // below.
        if (velocities && life) positions[slot] += velocities[slot] * dt;
        if (life) life[slot] += dt;
    }
    std::vector<uint8_t> killed;
    for (const qzParticleModule& module : emitter.m_desc.m_modules) {
        if (module.m_type == kParticleNode_Acceleration && velocities) {
            const qzVec3 a = module.m_values[0].EvalVector(effect->m_time) * dt;
            for (uint32_t i = 0; i < emitter.m_liveCount; ++i) velocities[live[i]] += a;
        } else if (module.m_type == kParticleNode_Lifetime || module.m_type == kParticleNode_KillPlane) {
            // Flags are indexed by place in the live list, not by slot, and are sized afresh for
            // each module because an earlier one may have shortened the list.
            killed.assign(emitter.m_liveCount, 0);
            bool any = false;
            for (uint32_t i = 0; i < emitter.m_liveCount; ++i) {
                const uint16_t slot = live[i];
                // A particle whose age equals its lifetime survives, and without both life arrays
                // this module kills nothing.
                const bool dies = module.m_type == kParticleNode_Lifetime ? life && initLife && life[slot] > initLife[slot]
                                                                          : KilledByPlane(module, positions[slot]);
                killed[i] = dies ? 1 : 0;
                any = any || dies;
            }
            // Killing waits until the scan is done, because it changes the live list the loop
            // walks.
            if (any) emitter.KillFlagged(killed);
        }
    }
}

void qzParticleEffect::Update(qzParticleEffect* effect, float dt) {
    // Comes first because newborns in world space are offset by the position copied here.
    SyncFromOwner(effect);
    // Once nothing runs, m_time stands still, and acceleration curves keep the value they had at
    // that moment.
    if (effect->m_running) Advance(effect, effect->m_time, dt);
    effect->m_totalLive = 0;
    for (uint32_t e = 0; e < effect->m_emitterCount; ++e) {
        qzParticleEmitter& emitter = *effect->m_emitters[e];
        if (emitter.m_liveCount) UpdateParticles(effect, emitter, dt);
        effect->m_totalLive += emitter.m_liveCount;
    }
    // A second pass, so renderers see every emitter after its kills and with m_totalLive complete.
    for (uint32_t e = 0; e < effect->m_emitterCount; ++e) {
        qzParticleEmitter& emitter = *effect->m_emitters[e];
        // Pairs the nth renderer module with the nth entry of m_renderers; modules beyond the last
        // entry are passed over.
        size_t renderer = 0;
        for (const qzParticleModule& module : emitter.m_desc.m_modules) {
            if (module.m_type == kParticleNode_ShapeView) DrawShapes(effect, emitter, dt);
            if (module.m_type != kParticleNode_AnimRenderer || renderer >= emitter.m_renderers.size()) continue;
            emitter.m_renderers[renderer++]->UpdateFromEmitter(module, *effect, emitter);
        }
    }
}

void qzParticleEffect::DrawShapes(qzParticleEffect* effect, const qzParticleEmitter& emitter, float dt) {
    constexpr float kHalf = 0.1f;
    constexpr uint32_t kColour = 0xffffffffu;
    // Made on first use, with four vertices per particle: two diagonals that cross at its
    // position.
    if (!effect->m_shapes) effect->m_shapes.reset(new qzShapeDraw(effect->m_passes[0], 0, emitter.m_desc.m_capacity * 4));
    qzShapeDraw& shapes = *effect->m_shapes;
    const qzVec3& origin = effect->m_transform.m_position;
    shapes.SetPosition(origin);
    const qzVec3* positions = emitter.GetPositions();
    for (uint32_t i = 0; i < emitter.m_liveCount; ++i) {
        qzVec3 p = positions[emitter.GetLive()[i]];
        // The shape object is itself placed at the effect's origin, so world positions are made
        // relative to it: an effect at x = 10 and a particle at 12 give 2.
        if (emitter.m_desc.m_localSpace == 0) p = p - origin;
        shapes.AddVertex(p.x - kHalf, p.y - kHalf, p.z, kColour, true);
        shapes.AddVertex(p.x + kHalf, p.y + kHalf, p.z, kColour, true);
        shapes.AddVertex(p.x - kHalf, p.y + kHalf, p.z, kColour, true);
        shapes.AddVertex(p.x + kHalf, p.y - kHalf, p.z, kColour, true);
    }
    shapes.Update(dt);
}

// Replaces the velocities of all live particles, not just newborns, discarding what acceleration
// had added. With several random velocity modules the last one decides.
void qzParticleEffect::RerollVelocities(qzParticleEffect* effect) {
    for (uint32_t e = 0; e < effect->m_emitterCount; ++e) {
        qzParticleEmitter& emitter = *effect->m_emitters[e];
        qzVec3* velocities = emitter.GetVelocities();
        if (!velocities) continue;
        for (const qzParticleModule& module : emitter.m_desc.m_modules) {
            if (module.m_type != kParticleNode_RandomVelocity) continue;
            for (uint32_t i = 0; i < emitter.m_liveCount; ++i) velocities[emitter.GetLive()[i]] = RandomVelocity(module, effect->m_time);
        }
    }
}
