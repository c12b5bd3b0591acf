#include "towns/NPCBehaviorLightOnFire.h"

#include "towns/NPCTalkComponent.h"

uint32_t NPCBehaviorLightOnFire::StaticTypeId() { return QZ_COMPONENT_TYPE_ID(); }

NPCBehaviorLightOnFire::NPCBehaviorLightOnFire(NPC* npc, NPCTalkComponent* talk)
    : m_npc(npc), m_talk(talk), m_stateMachine(this) {
    m_stateMachine.RequestState(kState_Waiting);
    m_stateMachine.Update(0.0f);
}

void NPCBehaviorLightOnFire::Update(float dt) { m_stateMachine.Update(dt); }

void NPCBehaviorLightOnFire::RequestState(int32_t state) {
    if (state != m_stateMachine.GetState()) m_stateMachine.RequestState(state);
}

void NPCBehaviorLightOnFire::SetPendingLine(const char* key) {
    if (m_talk) m_talk->SetOverrideKey(key, 1);
}
