#pragma once
// One wave of a WaveSpawner: after the wave's delay it makes a WaveSpawn per spawn of the wave, then reports the
// wave cleared (state 2) once the counted spawns alive are at most its threshold, and goes when its spawns are gone.
#include <cstdint>

#include "objects/WaveDesc.h"
#include "qzEntity.h"
#include "qzStateMachine.h"

class WaveRunner : public qzEntity, public StateListener {
public:
    enum State : int32_t { kState_Start = 0, kState_Running = 1, kState_Cleared = 2, kState_Done = 3 };

    WaveRunner(qzEnv* env, const qzVec3& position, const WaveDesc* wave);
    ~WaveRunner() override;

    void OnStateEnter() override {}
    void OnStateUpdate() override;
    void OnStateExit() override {}

    int32_t GetState() const { return m_stateMachine.GetState(); }

    float m_delay;
    const WaveDesc* m_wave;
    WaveSpawnDesc** m_spawns;
    int32_t m_next = 0;
    qzStateMachine m_stateMachine;
};
