#pragma once
// The alchemist campaign's essence orb that a defeated enemy leaves. The enemy requests state 1 at once;
// state 6 means the orb's delay is over. (Its flight and pickup come with the alchemist's objects; until
// then it keeps its states, its source and its release timer.)
#include <cstdint>

#include "tables/ObjectType.h"
#include "qzEntity.h"
#include "qzStateMachine.h"

class PlagueEssence : public qzEntity, public StateListener {
public:
    static constexpr int32_t kStateDelayOver = 6;

    PlagueEssence(qzEnv* env, const qzVec3& position, qzEntity* source, uint32_t sourceType)
        : qzEntity(env, nullptr), m_stateMachine(this), m_sourceType(sourceType) {
        m_objectType = OBJECTTYPE_PLAGUE_ESSENCE;
        m_transform.m_position = position;
        qzEntityRef::Set(&m_source, source);
        AddComponent(&m_stateMachine, false);
    }
    ~PlagueEssence() override { RemoveComponent(&m_stateMachine); }

    void OnStateEnter() override {}
    void OnStateUpdate() override {}
    void OnStateExit() override {}

    qzStateMachine m_stateMachine;
    qzEntityRef m_source;
    uint32_t m_sourceType;
    uint8_t m_released = 0;
    float m_releaseTimer = 0.0f;  // seconds
};
