#pragma once
// What the town characters' state-driven behaviours share: their character and its talk, their own state
// machine (a request for the state it is in is not made) and their own sounds.
#include <cstdint>

#include "qzObject.h"
#include "qzSoundEmitter.h"
#include "qzStateMachine.h"

class NPC;
class NPCTalkComponent;

class NPCStateBehavior : public qzComponent, public StateListener {
public:
    int32_t GetState() const { return m_stateMachine.GetState(); }
    void RequestState(int32_t state) {
        if (state != m_stateMachine.GetState()) m_stateMachine.RequestState(state);
    }

    NPC* m_npc;
    NPCTalkComponent* m_talk;
    qzStateMachine m_stateMachine;
    qzSoundEmitter m_sound;

protected:
    NPCStateBehavior(NPC* npc, NPCTalkComponent* talk) : m_npc(npc), m_talk(talk), m_stateMachine(this) {}
};
