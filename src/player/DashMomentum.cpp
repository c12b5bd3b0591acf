/*
 * Ramps gravity while rising and carries a signed dash velocity from step to step, adding it to
 * the controller's pending move. Walls, crawling and turning against the dash shrink it toward
 * zero; the step that reaches zero sets the air steering flag for the owner, and later steps
 * return early.
 */
#include "player/DashMomentum.h"

#include <algorithm>
#include <cmath>

#include "player/Player.h"
#include "qzPhysicsCharacter.h"

namespace {
// Clamps at zero, so braking cannot reverse the dash: 0.5 less 0.75 gives 0.
float TowardZero(float v, float amount) { return v > 0.0f ? std::max(0.0f, v - amount) : std::min(0.0f, v + amount); }
}  // namespace

void DashMomentum::SetFlag(uint32_t flag, bool on) {
    if (!flagTarget) return;
    if (on) *flagTarget |= flag;
    else *flagTarget &= ~flag;
}

void DashMomentum::Update(bool rising, bool apply, float dt) {
    if (rising) {
        riseTime += dt;
        if (controller) controller->m_gravity.y = kRiseGravity * std::clamp(riseTime / kRiseRampTime, 0.0f, 1.0f);
    }
    if (!apply || velocity == 0.0f) return;
    // No return here: the zeroed velocity must reach the test below, which sets the air steering
    // flag.
    if (controller && controller->IsTouchingSide(velocity < 0.0f)) {
        velocity = 0.0f;
        controller->m_velocity.x = 0.0f;
    }
    const float magnitude = std::fabs(velocity);
    if (magnitude < speed && velocity != 0.0f && magnitude < kCrawlSpeed) velocity = TowardZero(velocity, kBrakeRate * dt);
    if (velocity == 0.0f) {
        SetFlag(kFlagAirSteering, true);
        return;
    }
    if (!steerable) {
        SetFlag(kFlagAirSteering, false);
        if (controller) controller->m_pendingMove.x += velocity;
        return;
    }
    if (owner) owner->FaceHeldDirection();
    const bool facingLeft = owner && owner->IsFacingLeft();
    const bool against = (velocity > 0.0f && facingLeft) || (velocity < 0.0f && owner && !facingLeft);
    if (against || braking) {
        braking = 1;
        velocity = TowardZero(velocity, kBrakeRate * dt);
    }
    if (velocity == 0.0f) {
        SetFlag(kFlagAirSteering, true);
        return;  // adds nothing to the step
    }
    SetFlag(kFlagAirSteering, false);
    SetFlag(kFlagDashRunning, true);
    if (controller) controller->m_pendingMove.x += velocity;
}
