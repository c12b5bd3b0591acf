#pragma once
// The motion of body-less flyers that keep their own velocity and acceleration: one frame in two half steps
// of the acceleration around the move, so a constant acceleration integrates exactly.
#include "qzEntity.h"

inline void StepHalfSteps(qzEntity* entity, qzVec3& velocity, const qzVec3& accel, float dt) {
    velocity = velocity + accel * (dt * 0.5f);
    entity->SetPosition(entity->GetPosition() + velocity * dt);
    velocity = velocity + accel * (dt * 0.5f);
}
