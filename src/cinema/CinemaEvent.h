#pragma once
// The base of every epilogue vignette: a component of the camera controller with a script clock, a phase and
// an embedded state machine that the controller updates as one of its own components (the machine sits in the
// controller's list just before the vignette). Update-driven vignettes override Update; state-driven ones
// derive from CinemaEventStateDriven and work in the state hooks.
#include <cstdint>

#include "qzObject.h"
#include "qzStateMachine.h"

class CameraController;
class tqEnv;

class CinemaEvent : public qzComponent, public StateListener {
public:
    // A null owner leaves the state machine unregistered.
    CinemaEvent(CameraController* owner, tqEnv* env);
    ~CinemaEvent() override;

    void Update(float dt) override = 0;
    // Vignettes are never looked up by type: the default id 0 makes IsType false for every id.

    // The empty listener; vignettes override what they use.
    void OnStateEnter() override {}
    void OnStateUpdate() override {}
    void OnStateExit() override {}

    // True in the one update in which the clock passes t.
    bool HasTimeCrossed(float t) const { return m_prevTime < t && t <= m_time; }

    tqEnv* m_pEnv;
    CameraController* m_pOwner;
    int32_t m_phase = 0;
    float m_time = 0.0f;
    float m_prevTime = 0.0f;
    qzStateMachine m_stateMachine{this};
};

class CinemaEventStateDriven : public CinemaEvent {
public:
    using CinemaEvent::CinemaEvent;
    void Update(float) override {}
};
