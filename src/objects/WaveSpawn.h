#pragma once
// One spawn of a wave: after its delay it builds its object through the factory and lives until that object is
// gone. A counted spawn holds the environment's count of live counted wave spawns up while it exists.
#include <cstdint>

#include "objects/WaveSpawnDesc.h"
#include "qzEntity.h"
#include "qzStateMachine.h"

class WaveSpawn : public qzEntity, public StateListener {
public:
    enum State : int32_t { kState_Start = 0, kState_Waiting = 1, kState_Done = 2 };

    WaveSpawn(qzEnv* env, const qzVec3& position, const WaveSpawnDesc* desc);
    ~WaveSpawn() override;

    void OnStateEnter() override {}
    void OnStateUpdate() override;
    void OnStateExit() override {}

    qzEntity* GetSpawned() const { return m_spawned.Get(); }

    qzEntityRef m_spawned;  // clears itself when the object goes; an enemy also clears it at its death
    float m_delay;
    const WaveSpawnDesc* m_desc;
    bool m_counted;  // the record's flag, kept: the scene that owns the record may be gone before the spawn is
    int32_t m_spawnsLeft = 1;
    qzStateMachine m_stateMachine;
};
