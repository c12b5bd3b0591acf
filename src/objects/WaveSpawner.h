#pragma once
// Runs a scene's enemy waves one after another: a WaveRunner per wave, which makes a WaveSpawn per spawn of its
// wave. A wave is over once the counted spawns alive fall to its threshold; when every runner is gone the end
// callback runs. The scene owns the wave records and hands over a null-ended list of them.
#include <cstdint>

#include "objects/WaveDesc.h"
#include "objects/WaveSpawnDesc.h"
#include "qzEntity.h"
#include "qzStateMachine.h"

class WaveRunner;

class WaveSpawner : public qzEntity, public StateListener {
public:
    using EndCallback = void (*)(void* context);
    enum State : int32_t { kState_Start = 0, kState_Ready = 1, kState_Wave = 2, kState_Stopped = 3, kState_Done = 4 };

    explicit WaveSpawner(qzEnv* env, const qzVec3& position = qzVec3());
    WaveSpawner(qzEnv* env, const qzVec3& position, WaveDesc** waves, EndCallback onEnd, void* context);
    ~WaveSpawner() override;

    void OnStateEnter() override;
    void OnStateUpdate() override;
    void OnStateExit() override {}

    // Removes the spawns under the entity (a runner) and what they made.
    static void KillSpawned(qzEntity* runner);
    // The owner of the wave records is going: the runners and their spawns go at once, so that nothing reads
    // the records again, what they made is removed, and the spawner ends without calling back.
    void Abandon();

    qzStateMachine m_stateMachine;
    EndCallback m_onEnd = nullptr;
    void* m_context = nullptr;
    WaveRunner* m_runner = nullptr;
    WaveDesc** m_waves = nullptr;  // null-ended
    bool m_ownsList = false;       // frees the list, never the records
    int32_t m_index = 0;

private:
    // A request for the state it is in is dropped.
    void Request(int32_t state);
};
