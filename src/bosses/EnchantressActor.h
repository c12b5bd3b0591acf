#pragma once
// The enchantress as a scene figure (no fight): scenes place her, turn her and request her states (3 energy
// shot, 6 jewel shatter, 7 laugh). (Her look and the states' work come with the bosses; until then she keeps
// her states.)
#include <cstdint>

#include "qzEntity.h"
#include "qzStateMachine.h"

class EnchantressActor : public qzEntity, public StateListener {
public:
    EnchantressActor(qzEnv* env, const qzVec3& position) : qzEntity(env, nullptr), m_stateMachine(this) {
        m_transform.m_position = position;
        m_cullMode = 0;
        AddComponent(&m_stateMachine, false);
        m_stateMachine.RequestState(0);
    }
    ~EnchantressActor() override { RemoveComponent(&m_stateMachine); }

    void OnStateEnter() override {}
    void OnStateUpdate() override {}
    void OnStateExit() override {}

    int32_t GetState() const { return m_stateMachine.GetState(); }
    void RequestState(int32_t state) {
        if (GetState() != state) m_stateMachine.RequestState(state);
    }

    qzStateMachine m_stateMachine;
    float m_hoverTimes[2] = {};  // seconds of her two hover phases, set by the scenes that lift her
};
