/*
 * Drives an integer state through exit, enter and update calls on its listener. A request only
 * records the wanted state; Update swaps it in, runs the exit and enter calls, advances the clocks
 * and calls the listener, then follows a request made during that call before it returns.
 */
#include "qzStateMachine.h"

void qzStateMachine::ApplyRequest() {
    m_timeInState = 0.0f;
    m_prevTimeInState = -1.0f;
    m_prevState = m_state;
    m_state = m_requestedState;
    m_framesInState = 0;
    m_requestPending = 0;
    m_enterDue = 1;
}

void qzStateMachine::ReplaceState(int32_t state) {
    m_prevState = m_state;
    m_state = state;
    m_timeInState = 0.0f;
    m_prevTimeInState = -1.0f;
    m_framesInState = 0;
    m_requestPending = 0;
}

void qzStateMachine::ProcessTransition() {
    if (!m_enterDue) return;
    int32_t entered;
    do {
        entered = m_state;
        m_enterDue = 0;
        // The state field already holds the new state here; the previous-state field the one being left.
        if (!m_starting && m_listener) m_listener->OnStateExit();
        // Cleared after the first pass, so a request chained from the very first enter call does
        // get its exit call.
        m_starting = 0;
        if (m_listener) m_listener->OnStateEnter();
        if (m_requestPending) ApplyRequest();
        // A state replaced inside the enter call is not entered again.
    } while (m_enterDue && m_state != entered);
    // Drops the enter call still due when a state requested itself from its own enter call; its
    // clocks have restarted all the same.
    m_enterDue = 0;
}

void qzStateMachine::Update(float dt) {
    m_lastDt = dt;
    if (m_starting) {
        m_prevState = -1;
        ProcessTransition();
        m_starting = 0;
    } else if (m_requestPending) {
        ApplyRequest();
        ProcessTransition();
    }
    m_framesInState += 1;
    m_prevTimeInState = m_timeInState;
    m_timeInState += dt;
    if (m_listener) m_listener->OnStateUpdate();
    if (m_requestPending) ApplyRequest();
    ProcessTransition();
}

float qzStateMachine::GetStateProgress(float duration, float start) const {
    // With time 1.5, start 1 and duration 2 this gives 0.25.
    float progress = (m_timeInState - start) / duration;
    if (progress < 0.0f) return 0.0f;
    if (progress > 1.0f) return 1.0f;
    return progress;
}

uint32_t qzStateMachine::StaticTypeId() { return QZ_COMPONENT_TYPE_ID(); }
