#pragma once
// The pair of sweat-drop emitters a character carries: one beside each flank, dripping outwards. They are
// created idle and drawn over the world, and follow their owner's position; the owner switches them on and off.
#include <cstdint>

#include "qzVec3.h"

class qzEntity;
class qzParticleEffectComponent;

namespace SweatEmitters {

constexpr uint32_t kRenderPass = 7;
// Beside the flank, a little above the feet; the second emitter mirrors it.
inline const qzVec3 kDefaultOffset(0.5f, 0.2f, 0.0f);
using Pair = qzParticleEffectComponent* [2];

// Emitter 0 drips toward +x at the offset, emitter 1 toward -x at the offset mirrored in x. Both are owned
// components of the owner, idle until switched on.
void Create(qzEntity* owner, Pair& pair, const qzVec3& offset);
// New offsets from the owner for emitter 0 and emitter 1.
void Place(Pair& pair, const qzVec3& first, const qzVec3& second);
void SetRunning(Pair& pair, bool on);
bool IsRunning(const qzParticleEffectComponent* emitter);

}  // namespace SweatEmitters
