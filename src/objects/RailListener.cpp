/*
 * Puts a character on a grind rail and moves it along until it runs off. While no rail is held,
 * the update searches the environment's rail list; once one is held, it works out a signed speed,
 * adds that to the character's extra velocity, takes the height from the rail's spline and lastly
 * looks for a rail to continue on. m_riding remembers that a rail was held, so a reference that
 * has become null while it is still true releases the rider. Leaving goes through Reset, which
 * starts a short wait before the next search.
 */
#include "objects/RailListener.h"

#include <cmath>

#include "objects/GrindRail.h"
#include "stage/tqEnv.h"
#include "qzAssert.h"
#include "qzPhysicsCharacter.h"

namespace {
constexpr float kLookAhead = 0.025f;    // of the spline per unit of speed per second
constexpr float kFootClearance = 0.00075f;
constexpr float kSlopeDrop = 0.4f;      // on slopes the body sits this much lower
constexpr float kMinDelta = 0.0001f;

float Sign(const GrindRail* rail) { return rail->IsReversed() ? -1.0f : 1.0f; }
}  // namespace

GrindRail* RailListener::GetRail() const { return static_cast<GrindRail*>(m_railRef.Get()); }

void RailListener::Reset() {
    qzEntityRef::Set(&m_railRef, nullptr);
    m_riding = false;
    m_reattachDelay = kReattachDelay;
    m_timeOnRail = 0.0f;
    m_rideVelocity = qzVec3();
    m_progress = -1.0f;
}

void RailListener::SetRail(GrindRail* rail) {
    if (!rail) {
        Reset();
        return;
    }
    qzEntityRef::Set(&m_railRef, rail);
    m_riding = true;
    m_timeOnRail = 0.0f;
    m_rideDirection.x = rail->m_speed * Sign(rail) >= 0.0f ? 1.0f : -1.0f;
}

qzBox RailListener::GetFootBox() const {
    QZ_ASSERT_TEXT(m_pPhysics, "m_pPhysics");
    const qzVec3 p = m_pPhysics->GetPosition();
    qzBox box;
    box.m_centre = qzVec3(p.x, p.y, 0.0f) - m_boxOffset;
    box.m_halfExtents = m_boxHalfExtents;
    return box;
}

bool RailListener::IsAtRailEnd() const {
    const GrindRail* rail = GetRail();
    if (!rail) return false;
    // An exact comparison: it holds when the closest spline point was the very end in the travel
    // direction, parameter 1 on a forward rail and 0 on a reversed one.
    return m_progress == (rail->IsReversed() ? 0.0f : 1.0f);
}

float RailListener::GetRailDepth() const {
    const GrindRail* rail = GetRail();
    return rail ? rail->m_depth : 0.0f;
}

bool RailListener::IsRidingReversed() const {
    const GrindRail* rail = GetRail();
    return rail && rail->IsReversed();
}

// Leaves out m_speedScale, m_reverseTravel and the own-speed mode, so it can differ from the ride
// speed Update applies.
float RailListener::GetSignedSpeed() const {
    const GrindRail* rail = GetRail();
    return rail ? rail->m_speed * Sign(rail) + m_speedBonus : 0.0f;
}

void RailListener::Leave() {
    m_pPhysics->m_extraVelocity.x += m_speedScale * m_rideVelocity.x;
    const qzVec3 v = m_pPhysics->GetVelocity();
    m_pPhysics->SetVelocity(v.x, 0.0f, v.z);
    // Has to come last, because it clears m_rideVelocity, which the lines above pass on to the
    // fall.
    Reset();
}

bool RailListener::FindRail(float dt) {
    if (!m_pEnv) return false;
    const qzBox box = GetFootBox();
    GrindRail* found = nullptr;
    for (qzListNode<GrindRail>* node = m_pEnv->m_rails.GetHead(); node && !found; node = node->next) {
        GrindRail* rail = node->owner;
        const bool taken = m_attachOnOverlap ? rail->GetSpline() && rail->OverlapsBox(box, qzVec3(), m_pPhysics)
                                             : rail->FindLanding(m_pPhysics, dt, box, qzVec3());
        if (taken) found = rail;
    }
    if (!found) return false;
    // Serves one landing: a search that finds nothing leaves it set for the next update.
    m_attachOnOverlap = 0;
    SetRail(found);
    return true;
}

void RailListener::Update(float dt) {
    bool justLanded = m_graceFrames > 0;
    if (justLanded) --m_graceFrames;
    if (!m_pPhysics || !m_enabled) {
        m_rideVelocity = qzVec3();
        m_speedBonus = 0.0f;
        return;
    }
    if (m_reattachDelay > 0.0f) {
        m_reattachDelay -= dt;
    } else if (!m_riding && FindRail(dt)) {
        justLanded = true;
    }
    GrindRail* rail = GetRail();
    if (!rail) {
        if (m_riding) Leave();  // the rail went from under the rider
        return;
    }
    m_timeOnRail += dt;

    if (!justLanded && m_timeOnRail > kKeepTime) {
        if (!rail->GetSpline() || !rail->OverlapsBox(GetFootBox(), qzVec3(), m_pPhysics)) {
            Leave();
            return;
        }
    }

    const float sign = Sign(rail);
    float target;
    float acceleration;
    if (m_ownSpeedMode) {
        target = rail->m_speed * sign < 0.0f ? -m_ownTargetSpeed : m_ownTargetSpeed;
        acceleration = m_ownAcceleration;
    } else {
        target = rail->m_speed * sign;
        acceleration = rail->GetAcceleration();
    }
    target += m_speedBonus;
    if (m_reverseTravel) target = -target;
    // The bonus is added before the sign flip and the scale: rail speed 10, bonus 2 and scale 0.5
    // give 6, or -6 with m_reverseTravel.
    target *= m_speedScale;

    float& speed = m_rideVelocity.x;
    if (m_instantSpeed) {
        speed = target;
    } else {
        const float change = m_speedScale * acceleration * dt;
        if (target > speed) speed = std::fmin(speed + change, target);
        else if (target < speed) speed = std::fmax(speed - change, target);
    }
    m_pPhysics->m_extraVelocity.x += speed;
    const qzVec3 v = m_pPhysics->GetVelocity();
    m_pPhysics->SetVelocity(v.x, 0.0f, v.z);

    const qzSplineFormat* spline = rail->GetSpline();
    if (!spline) return;
    const qzVec3 body = m_pPhysics->GetPosition();
    const float t0 = spline->FindClosest(qzVec3(body.x, body.y, 0.0f));
    // Speed 12 over 1/60 s looks 0.005 of the spline ahead. Speed is negative on a reversed rail
    // with positive m_speed, so t then runs towards 0.
    float t = t0 + speed * kLookAhead * dt;
    t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
    const qzVec3 p = spline->Evaluate(t);
    // Puts the bottom of the foot box kFootClearance above the spline point. x stays the body's
    // own, since the extra velocity does the horizontal moving.
    qzVec3 next(body.x, p.y + m_boxOffset.y + m_boxHalfExtents.y + kFootClearance, p.z + m_boxOffset.z);
    const qzVec3 d = p - spline->Evaluate(t0);
    // With both differences under kMinDelta, as when standing still or clamped at an end, the last
    // direction is kept.
    if (std::fabs(d.y) >= kMinDelta) {
        m_rideDirection = d;
        next.y -= kSlopeDrop;
    } else if (std::fabs(d.x) >= kMinDelta) {
        m_rideDirection = qzVec3(d.x, 0.0f, m_rideDirection.z);
    }
    m_progress = t0;
    m_pPhysics->SetPosition(next);
    // Needs the new position and m_progress in place, as it tests the foot box there and compares
    // progress.
    HandOver(next, dt);
}

void RailListener::HandOver(const qzVec3& position, float dt) {
    if (!m_pEnv) return;
    const qzBox box = GetFootBox();
    const GrindRail* ridden = GetRail();
    float w = ridden->IsReversed() ? 1.0f - m_progress : m_progress;
    const uint32_t group = ridden->m_group;
    for (qzListNode<GrindRail>* node = m_pEnv->m_rails.GetHead(); node; node = node->next) {
        GrindRail* rail = node->owner;
        if (rail == GetRail() || rail->m_group != group) continue;
        const bool touches = (rail->GetSpline() && rail->OverlapsBox(box, qzVec3(), m_pPhysics)) ||
                             rail->FindLanding(m_pPhysics, dt, box, qzVec3());
        if (!touches || !rail->GetSpline()) continue;
        const float a = rail->GetSpline()->FindClosest(position);
        const float along = rail->IsReversed() ? 1.0f - a : a;
        // Both values count from the rail's start in its travel direction, so the rider moves to
        // the rail with more left to run. At 0.98 on the old rail and 0.02 on the next it
        // switches; afterwards the old rail's larger value keeps it from switching back.
        if (w > along) {
            qzEntityRef::Set(&m_railRef, rail);
            m_progress = a;
            w = along;
            m_timeOnRail = 0.0f;
        }
    }
}
