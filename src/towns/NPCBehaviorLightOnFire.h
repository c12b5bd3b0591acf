#pragma once
// The fire statue's behaviour, owned by its town character: waiting (0) until a lantern's falling fire lands,
// then lit by a catch (1) or playing the miss (4). Other objects find it on the character by its type id and
// ask for those states; the lighting itself comes with the towns.
#include <cstdint>

#include "qzObject.h"
#include "qzStateMachine.h"

class NPC;
class NPCTalkComponent;

class NPCBehaviorLightOnFire : public qzComponent, public StateListener {
public:
    enum State : int32_t { kState_Waiting = 0, kState_Lit = 1, kState_Missed = 4 };

    // talk may be null. The caller adds the behaviour to the character as owned.
    NPCBehaviorLightOnFire(NPC* npc, NPCTalkComponent* talk);

    void Update(float dt) override;
    uint32_t GetTypeId() const override { return StaticTypeId(); }
    static uint32_t StaticTypeId();

    int32_t GetState() const { return m_stateMachine.GetState(); }
    // A request for the state it is in is not made.
    void RequestState(int32_t state);
    // The line the character says next (its talk override key).
    void SetPendingLine(const char* key);

    void OnStateEnter() override {}
    void OnStateUpdate() override {}
    void OnStateExit() override {}

    NPC* m_npc;
    NPCTalkComponent* m_talk;
    qzStateMachine m_stateMachine;
};
