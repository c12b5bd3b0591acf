#pragma once
// The vat the alchemist conjures under himself (PLAGUE_VAT, 234). Built so far: its state machine, which the
// alchemist's bomb manager reads and asks to burst (1) while it is idle (0), held (2), falling (3) or forming (5).
// (Its body, look, shake, fall and burst come with the vat platform itself.)
#include <cstdint>

#include "stage/LevelObject.h"
#include "qzStateMachine.h"

class tqEnv;

class PlagueVat : public LevelObject {
public:
    static constexpr uint32_t kObjectType = 234;
    enum State : int32_t { kStateIdle = 0, kStateBurst = 1, kStateHeld = 2, kStateFalling = 3, kStateForming = 5 };

    // Not linked anywhere: its creator adds it under the environment's root. It starts forming.
    PlagueVat(tqEnv* env, const qzVec3& position);
    ~PlagueVat() override;

    int32_t GetState() const { return m_stateMachine.GetState(); }
    // A request made only when the machine is not in that state.
    void RequestState(int32_t state) {
        if (state != m_stateMachine.GetState()) m_stateMachine.RequestState(state);
    }

    qzStateMachine m_stateMachine{nullptr};
};
