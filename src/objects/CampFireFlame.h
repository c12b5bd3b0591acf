#pragma once
// The flame of the camp fire: the camp fire asks for state 1 while the dream shows and 2 once the heroes wake,
// and writes the palette its animation draws with. (Its look comes with the stage objects; until then it keeps
// its states and the palette it was given.)
#include <cstdint>

#include "qzEntity.h"
#include "qzStateMachine.h"

class qzTexture;

class CampFireFlame : public qzEntity, public StateListener {
public:
    enum State : int32_t { kState_Burn = 0, kState_Dream = 1, kState_Awake = 2 };

    CampFireFlame(qzEnv* env, const qzVec3& position) : qzEntity(env, nullptr), m_stateMachine(this) {
        m_transform.m_position = position;
        AddComponent(&m_stateMachine, false);
        m_stateMachine.RequestState(kState_Burn);
    }
    ~CampFireFlame() override { RemoveComponent(&m_stateMachine); }

    void OnStateEnter() override {}
    void OnStateUpdate() override {}
    void OnStateExit() override {}

    int32_t GetState() const { return m_stateMachine.GetState(); }
    // Requests the state unless the flame is in it (or already asked for it).
    void RequestState(int32_t state) {
        const int32_t due = m_stateMachine.m_requestPending ? m_stateMachine.m_requestedState : GetState();
        if (due != state) m_stateMachine.RequestState(state);
    }

    qzStateMachine m_stateMachine;
    const qzTexture* m_palette = nullptr;
};
