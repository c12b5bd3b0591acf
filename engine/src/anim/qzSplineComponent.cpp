/*
 * Moves an entity along a spline with a state machine that runs forward, runs backward, waits or
 * stands stopped. Update adds m_carriedTime to the time in the state, turns the sum into a
 * fraction of the spline and passes it to MoveOwner. When a run is over, HandleRunEnd chooses the
 * next state. Time left over from one state is carried into the next, so long frames don't slow
 * the cycle. Setup must come first, since it supplies the spline.
 */
#include "qzSplineComponent.h"

#include <cmath>

#include "qzAssert.h"
#include "qzEntity.h"
#include "qzSplineFormat.h"

namespace {
constexpr float kHalfPi = 1.5707964f;
constexpr float kHalfPiMinusOne = 0.5707964f;
constexpr float kLoopJumpDistance = 0.1f;  // ends closer than this loop without a jump
}  // namespace

uint32_t qzSplineComponent::StaticTypeId() { return QZ_COMPONENT_TYPE_ID(); }

qzSplineComponent::qzSplineComponent(qzEntity* owner) : m_owner(owner) {
    m_stateMachine.RequestState(kState_Stopped);
}

void qzSplineComponent::Setup(const qzSplineParams& params) {
    m_params = params;
    QZ_ASSERT(m_owner && m_params.m_spline);
    const qzSplineFormat* spline = m_params.m_spline;
    const float fraction = m_params.m_startPosition != qzVec3() ? spline->FindClosest(m_params.m_startPosition) : 0.0f;

    const float travel = m_params.m_travelTime;
    const float wait = m_params.m_waitTime;
    const float c = fraction * travel + wait;
    int32_t state = kState_Forward;
    int32_t previous = -1;
    // Without waits the start is simply time already run: fraction 0.25 of an 8 second travel
    // carries 2 seconds.
    if (wait <= 0.0f) {
        m_carriedTime = c;
    } else {
        // The given travel time covers one run and both waits.
        const float run = travel - 2.0f * wait;
        // From here on the travel time means the run alone: 10 seconds with waits of 2 leaves 6.
        m_params.m_travelTime = run;
        // Without a start position c equals the wait, so the wait counts as used up and the Update
        // below asks for the forward run at once.
        if (c <= wait) {
            state = kState_Waiting;
            previous = kState_Backward;  // waiting at the start
            m_carriedTime = c;
        } else if (c <= wait + run) {
            m_carriedTime = c - wait;
        } else if (c <= travel) {
            state = kState_Waiting;
            previous = kState_Forward;  // waiting at the end
            m_carriedTime = c - wait - run;
        } else {
            state = kState_Backward;
            m_carriedTime = c - travel;
        }
    }
    m_stateMachine.RequestState(state);
    m_stateMachine.Update(0.0f);
    // Waiting tells its end by the previous state, which has to be set by hand here because no run
    // came before it. It follows the update that enters the state.
    if (previous >= 0) m_stateMachine.m_prevState = previous;
    Update(0.0f);
    m_lastPosition = m_owner->GetPosition();
}

float qzSplineComponent::EasedFraction(float u) const {
    const float travel = m_params.m_travelTime;
    if (m_params.m_easeInTime <= 0.0f && m_params.m_easeOutTime <= 0.0f) return u;
    const float a = m_params.m_easeInTime / travel;
    const float e = m_params.m_easeOutTime / travel;
    const float l = 1.0f - e;
    // Scales the curve to end at exactly 1. The sine eases and the straight middle meet with equal
    // value and slope. For a travel of 4 with eases of 1, a and e are 0.25 and o is about 1.285: u
    // 0.25 gives about 0.19 and u 0.5 gives 0.5.
    const float o = (l - a) * kHalfPiMinusOne + 1.0f;
    float eased;
    if (a > 0.0f && u <= a) {
        eased = a * (1.0f + std::sin((u / a - 1.0f) * kHalfPi)) / o;
    } else if (e > 0.0f && u >= l) {
        eased = 1.0f - e * (1.0f - std::sin((u - l) / e * kHalfPi)) / o;
    } else {
        eased = (a + (u - a) * kHalfPi) / o;
    }
    return eased < 0.0f ? 0.0f : (eased > 1.0f ? 1.0f : eased);
}

void qzSplineComponent::HandleRunEnd(int32_t state, float t, float& fraction) {
    const float travel = m_params.m_travelTime;
    if (m_endCallback) m_endCallback(state == kState_Forward, m_endUserData);
    // The overshoot is kept: 4.1 seconds into a run of 4 carries 0.1 into the next state.
    m_carriedTime = t - travel;
    const float endFraction = state == kState_Forward ? 1.0f : 0.0f;
    // A wait takes precedence over the end mode, which is then not consulted; after the wait
    // Update turns the owner round.
    if (m_params.m_waitTime > 0.0f) {
        m_stateMachine.RequestState(kState_Waiting);
        fraction = endFraction;
        return;
    }
    const float carried = travel > 0.0f ? m_carriedTime / travel : 0.0f;
    switch (m_params.m_endMode) {
        case qzSplineParams::kEnd_Loop: {
            m_stateMachine.RequestState(kState_Forward);
            const qzSplineFormat* spline = m_params.m_spline;
            const qzVec3 start = spline->Evaluate(0.0f);
            if (qzVec3Distance(spline->Evaluate(1.0f), start) > kLoopJumpDistance) {
                m_jumped = 1;
                // Moving the last position too keeps MoveOwner from computing a speed that spans
                // the jump from end to start.
                m_lastPosition = start + m_params.m_offset;
                m_owner->SetPosition(m_lastPosition);
            }
            fraction = EasedFraction(carried > 1.0f ? 1.0f : carried);
            return;
        }
        case qzSplineParams::kEnd_Reverse: {
            const bool wasForward = state == kState_Forward;
            m_stateMachine.RequestState(wasForward ? kState_Backward : kState_Forward);
            // An overshoot of 0.1 in a travel of 4 is 0.025 of the way back, so without easing a
            // forward run turns to fraction 0.975.
            const float u = EasedFraction(carried > 1.0f ? 1.0f : carried);
            fraction = wasForward ? 1.0f - u : u;
            return;
        }
        case qzSplineParams::kEnd_Stop:
            m_stateMachine.RequestState(kState_Stopped);
            fraction = endFraction;
            return;
        default:
            fraction = endFraction;  // reached again on the following updates
            return;
    }
}

void qzSplineComponent::Update(float dt) {
    const int32_t current = m_stateMachine.GetState();
    // A stopped component moves again once StartForward or StartBackward asked for a run.
    const bool stopped = current == kState_Stopped && !m_stateMachine.m_requestPending;
    if (m_paused || stopped || current < 0) return;
    m_stateMachine.Update(dt);
    // Read again, because the machine's update may have entered a requested state.
    const int32_t state = m_stateMachine.GetState();
    const float t = m_stateMachine.GetStateTime() + m_carriedTime;
    m_jumped = 0;
    float fraction = m_lastFraction;
    if (state == kState_Forward || state == kState_Backward) {
        if (t >= m_params.m_travelTime) {
            HandleRunEnd(state, t, fraction);
        } else {
            const float u = EasedFraction(t / m_params.m_travelTime);
            fraction = state == kState_Backward ? 1.0f - u : u;
        }
    } else if (state == kState_Waiting) {
        const bool atEnd = m_stateMachine.GetPreviousState() == kState_Forward;
        fraction = atEnd ? 1.0f : 0.0f;
        if (t >= m_params.m_waitTime) {
            m_carriedTime = t - m_params.m_waitTime;
            m_stateMachine.RequestState(atEnd ? kState_Backward : kState_Forward);
        }
    } else {
        return;
    }
    MoveOwner(fraction, dt);
}

void qzSplineComponent::MoveOwner(float fraction, float dt) {
    const qzVec3 point = m_params.m_spline->Evaluate(fraction) + m_params.m_offset;
    const float step = m_fixedStep >= 0.0f ? m_fixedStep : dt;
    if (step == 0.0f) {
        m_owner->SetPosition(point);
    } else {
        // Distance over time gives a velocity: 0.5 units in a step of 0.05 seconds is 10 per
        // second. A zero step would divide by zero, hence the direct placement above.
        m_owner->Move((point - m_lastPosition) * (1.0f / step));
    }
    m_lastFraction = fraction;
    m_lastPosition = point;
}

void qzSplineComponent::StartForward(float travelTime) {
    if (m_stateMachine.GetState() == kState_Forward) return;
    m_params.m_travelTime = travelTime;
    // Resumes from where the owner stands: at fraction 0.25 a travel of 4 counts 1 second as run.
    // StartBackward mirrors this and counts 3.
    m_carriedTime = travelTime * m_lastFraction;
    m_stateMachine.RequestState(kState_Forward);
}

void qzSplineComponent::StartBackward(float travelTime) {
    if (m_stateMachine.GetState() == kState_Backward) return;
    m_params.m_travelTime = travelTime;
    m_carriedTime = travelTime * (1.0f - m_lastFraction);
    m_stateMachine.RequestState(kState_Backward);
}
