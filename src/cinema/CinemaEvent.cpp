/*
 * Ties the embedded state machine to the camera controller's component list for the life of the
 * vignette.
 */
#include "cinema/CinemaEvent.h"

#include "cinema/CameraController.h"

CinemaEvent::CinemaEvent(CameraController* owner, tqEnv* env) : m_pEnv(env), m_pOwner(owner) {
    if (owner) owner->AddComponent(&m_stateMachine, false);
}

CinemaEvent::~CinemaEvent() {
    // The machine is a member, so the controller must let go of it before it is destroyed.
    if (qzObject* owner = m_stateMachine.GetOwner()) owner->RemoveComponent(&m_stateMachine);
    m_stateMachine.m_listener = nullptr;
}
