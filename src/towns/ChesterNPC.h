#pragma once
// The hooded merchant: the scenes bring him on, and a purchase chest puts him beside itself to sell its relic
// and leaves through his appear state after a sale. His shop comes with the towns.
#include "stage/LevelObject.h"
#include "qzStateMachine.h"

class Chest;

class ChesterNPC : public LevelObject {
public:
    enum State : int32_t { kState_Hidden = 0, kState_Appear = 2 };

    ChesterNPC(tqEnv* env, const qzVec3& position) : LevelObject("ChesterNPC", env, nullptr, position) {}

    void Update(float dt) override;
    // Requests the appear state unless it is there.
    void Appear();

    qzStateMachine m_stateMachine;
    Chest* m_pChest = nullptr;
};
