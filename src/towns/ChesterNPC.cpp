#include "towns/ChesterNPC.h"

void ChesterNPC::Appear() {
    if (m_stateMachine.GetState() != kState_Appear) m_stateMachine.RequestState(kState_Appear);
}

void ChesterNPC::Update(float dt) {
    m_stateMachine.Update(dt);
    LevelObject::Update(dt);
}
