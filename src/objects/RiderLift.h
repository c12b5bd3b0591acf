#pragma once
// Lifts what stands on a rising character body. The character step lifts only riders marked liftable, and a
// rise faster than a rider's step height would leave the others behind: those standing on the body are marked
// for the step and queued behind it, and unmarked once off it (or when the lift ends).
#include <cstdint>

#include "qzEntity.h"

class qzEnv;
class qzPhysicsCharacter;

class RiderLift {
public:
    static constexpr uint32_t kMaxRiders = 4;

    RiderLift() = default;
    RiderLift(const RiderLift&) = delete;
    RiderLift& operator=(const RiderLift&) = delete;

    // Marks the riders whose feet lie on the body's top for this step (those of the last step are let go first).
    void Lift(qzEnv* env, qzPhysicsCharacter* body);
    // Unmarks the riders; call before the owner goes, unless the whole stage is going.
    void Release();

    qzEntityRef m_riders[kMaxRiders];  // entities whose bodies this lift marked liftable
};
