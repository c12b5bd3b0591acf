#pragma once
// The sprite and the body of a stage object that heroes stand on and that moves them: its bank's sequence drawn
// at a depth, following the entity, and a kinematic character box from the sprite's "world_collision" rect that
// becomes the entity's physics component and carries its riders.
#include <cstdint>

#include "qzVec3.h"

class LevelObject;
class qzAnimComponent;
class qzPhysicsCharacter;

// Owned by the entity; the sequence plays from its start, looping.
qzAnimComponent* AddStandingSprite(LevelObject* owner, const char* bank, const char* sequence, float depth);
// Placed at `at` with the filter given; a bank without the rect is fatal ("m_primaryShape.IsValid()").
qzPhysicsCharacter* AttachStandingBody(LevelObject* owner, qzAnimComponent* anim, const qzVec3& at, uint32_t category,
                                       uint32_t mask);
