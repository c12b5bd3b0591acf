#pragma once
// The reaper's pickup that struck projectiles, defeated enemies, lit checkpoints and darkness wells leave behind.
// Its states are its creators' interface: they park it floating (3), let it grow back (4, floating again after
// 0.8 s) or send it off to its target (1). (Its flight and collection come with the reaper's campaign.)
#include <cstdint>

#include "stage/LevelObject.h"
#include "qzStateMachine.h"

class LeechOrb : public LevelObject, public StateListener {
public:
    enum State : int32_t { kStateFly = 1, kStateFloat = 3, kStateRegrown = 4 };
    static constexpr float kRegrowTime = 0.8f;

    // Kind 0 or 1 from struck projectiles and defeated enemies, 2 for a darkness well's orbs and a lit
    // checkpoint's.
    LeechOrb(tqEnv* env, const qzVec3& position, int32_t kind = 0)
        : LevelObject("LeechOrb", env, nullptr, position), m_kind(kind), m_stateMachine(this) {
        AddComponent(&m_stateMachine, false);
    }
    ~LeechOrb() override { RemoveComponent(&m_stateMachine); }

    // The hero it flies to (weak: the hero may go first).
    void SetTarget(qzEntity* hero) { qzEntityRef::Set(&m_target, hero); }
    // Sets off towards its target.
    void Start() { RequestState(kStateFly); }
    void RequestState(int32_t state) { m_stateMachine.RequestState(state); }
    // The state entered, or the one asked for before the orb's first update.
    int32_t GetState() const {
        return m_stateMachine.m_requestPending ? m_stateMachine.m_requestedState : m_stateMachine.GetState();
    }

    // StateListener.
    void OnStateEnter() override {}
    void OnStateUpdate() override {
        if (m_stateMachine.GetState() == kStateRegrown && m_stateMachine.GetStateTime() > kRegrowTime) {
            RequestState(kStateFloat);
        }
    }
    void OnStateExit() override {}

    int32_t m_kind;
    qzEntityRef m_target;
    qzStateMachine m_stateMachine;
};
