#include "heroes/PlagueVat.h"

#include "stage/tqEnv.h"

PlagueVat::PlagueVat(tqEnv* env, const qzVec3& position) : LevelObject("PlagueVat", env, nullptr, position) {
    m_objectType = kObjectType;
    m_cullMode = 2;
    AddComponent(&m_stateMachine, false);
    RequestState(kStateForming);
}

PlagueVat::~PlagueVat() { RemoveComponent(&m_stateMachine); }
