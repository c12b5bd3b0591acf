#pragma once
// Integer state machine embedded in its owner (member m_stateMachine). States are the owner's own numbers.
#include <cstdint>

#include "qzObject.h"

// Implemented by the owner, usually as a secondary base. The calls take no argument: the listener reads
// the machine's fields.
class StateListener {
public:
    virtual ~StateListener() = default;
    virtual void OnStateEnter() = 0;
    virtual void OnStateUpdate() = 0;
    virtual void OnStateExit() = 0;
};

class qzStateMachine : public qzComponent {
public:
    explicit qzStateMachine(StateListener* listener = nullptr) : m_listener(listener) {}

    // A request takes effect at the next update; one made inside an enter or update call is followed at once.
    void Update(float dt) override;
    // Owners register their embedded machine with their entity, so others can find it there.
    uint32_t GetTypeId() const override { return StaticTypeId(); }
    static uint32_t StaticTypeId();
    // Runs exit/enter pairs while an enter call is due; requests made inside enter chain in the same call.
    void ProcessTransition();

    void RequestState(int32_t state) {
        m_requestedState = state;
        m_requestPending = 1;
    }

    // Swaps the current state for another in place, as though it had just been entered, with neither an exit
    // nor an enter call: an owner that maps its own state ids onto others keeps the mapped state's timing.
    void ReplaceState(int32_t state);

    bool IsStateJustEntered() const { return m_prevTimeInState == -1.0f; }
    // True in exactly one update per stay for any t the state reaches; for t = 0 in the update after entry.
    bool HasStateTimeCrossed(float t) const { return m_prevTimeInState < t && t <= m_timeInState; }
    // (time in state - start) / duration, clamped to [0, 1].
    float GetStateProgress(float duration, float start = 0.0f) const;
    float GetStateTime() const { return m_timeInState; }
    int32_t GetState() const { return m_state; }
    int32_t GetPreviousState() const { return m_prevState; }

    StateListener* m_listener;
    uint8_t m_starting = 1;  // the first update enters the first state without an exit call
    int32_t m_state = -1;
    int32_t m_prevState = -1;
    int32_t m_requestedState = -1;
    uint8_t m_requestPending = 0;
    float m_timeInState = 0.0f;
    float m_prevTimeInState = -1.0f;  // -1: the state was just entered and its enter call is due
    float m_lastDt = 0.0f;
    int32_t m_framesInState = 0;
    uint8_t m_enterDue = 1;  // the current state's enter call has yet to run

private:
    void ApplyRequest();
};
