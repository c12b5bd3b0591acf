#pragma once
// The delayed spawner of the wave battles. Each enemy it builds names it in m_pTracker and is held here in
// m_enemy, which the enemy clears at its death and destruction. A scene hands it a null-ended list of waves and
// an end callback; its state 3 stops it. (Running the waves comes with the wave battles; this keeps the link
// the enemies rely on and the list, callback and stop request its callers hand over.)
#include <cstdint>

#include "qzEntity.h"
#include "qzStateMachine.h"

// One spawn of a wave: the enemy's ObjectType, where and facing which way (scale x +1 or -1), its delay after
// the wave starts, and whether it counts toward the wave's end.
struct CampFireWaveRecord {
    int32_t objectType = 0;
    qzVec3 position;
    qzVec3 scale{1.0f, 1.0f, 1.0f};
    float delay = 0.0f;  // seconds
    bool counted = false;
};

// One wave: it ends when at most `survivors` counted spawns are alive; its records end with a null pointer.
struct CampFireWaveType {
    float startDelay = 0.0f;  // seconds
    int32_t survivors = 0;
    uint8_t flags = 0;
    CampFireWaveRecord** records = nullptr;  // owned by the wave's author
};

class WaveSpawner : public qzEntity, public StateListener {
public:
    using EndCallback = void (*)(void* context);
    static constexpr int32_t kState_Stopped = 3;

    explicit WaveSpawner(qzEnv* env) : qzEntity(env, nullptr), m_stateMachine(this) {
        AddComponent(&m_stateMachine, false);
    }
    WaveSpawner(qzEnv* env, const qzVec3& position, CampFireWaveType** waves, EndCallback onEnd, void* context)
        : WaveSpawner(env) {
        m_transform.m_position = position;
        m_waves = waves;
        m_onEnd = onEnd;
        m_context = context;
    }
    ~WaveSpawner() override { RemoveComponent(&m_stateMachine); }

    void OnStateEnter() override {}
    void OnStateUpdate() override {}
    void OnStateExit() override {}

    qzStateMachine m_stateMachine;
    qzEntityRef m_enemy;
    int32_t m_mode = 0;  // how the waves follow one another
    CampFireWaveType** m_waves = nullptr;  // null-ended, owned by the caller
    EndCallback m_onEnd = nullptr;
    void* m_context = nullptr;
};
