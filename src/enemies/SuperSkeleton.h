#pragma once
// Built by the object factory for SUPER_SKELETON (128). For now only the ending variant an epilogue scene
// drives: a node with the key "credits" waits in its ending pose (state 25) until it is asked to leap (26),
// which it may be again while leaping.
#include "stage/LevelObject.h"
#include "qzStateMachine.h"

class qzAnimComponent;

class SuperSkeleton : public LevelObject, public StateListener {
public:
    enum : int32_t { kStatePile = 20, kStateEndingPose = 25, kStateEndingLeap = 26 };

    SuperSkeleton(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale);

    void OnStateEnter() override;
    void OnStateUpdate() override {}
    void OnStateExit() override {}

    void RequestState(int32_t state) { m_stateMachine.RequestState(state); }
    int32_t GetState() const { return m_stateMachine.GetState(); }

    qzStateMachine m_stateMachine{this};
    qzAnimComponent* m_pAnim = nullptr;  // null while the bank is missing from the data
};
