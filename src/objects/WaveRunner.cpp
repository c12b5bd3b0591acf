/*
 * Updates step a small state machine that delays a wave, makes its spawns as children and waits
 * for them to go. The clearing test reads a count kept in the environment, which the WaveSpawn
 * constructor and destructor raise and lower. WaveSpawner polls the state to learn when to move
 * on.
 */
#include "objects/WaveRunner.h"

#include <new>

#include "objects/WaveSpawn.h"
#include "stage/tqEnv.h"

namespace {
WaveSpawnDesc* const kNoSpawns[] = {nullptr};
const WaveDesc kEmptyWave{0.0f, 0, const_cast<WaveSpawnDesc**>(kNoSpawns)};
}  // namespace

WaveRunner::WaveRunner(qzEnv* env, const qzVec3& position, const WaveDesc* wave)
    : qzEntity(env, nullptr),
      m_delay((wave ? wave : &kEmptyWave)->delay),
      m_wave(wave ? wave : &kEmptyWave),
      m_spawns(m_wave->spawns ? m_wave->spawns : kEmptyWave.spawns),
      m_stateMachine(this) {
    SetPosition(position);
    AddComponent(&m_stateMachine, false);
    m_stateMachine.RequestState(kState_Start);
}

WaveRunner::~WaveRunner() { RemoveComponent(&m_stateMachine); }

void WaveRunner::OnStateUpdate() {
    switch (m_stateMachine.GetState()) {
        case kState_Start: m_stateMachine.RequestState(kState_Running); break;
        case kState_Running: {
            m_delay -= m_frameDt;
            if (m_delay > 0.0f) break;
            // m_next stops at the null entry and is kept, so later updates make nothing more and
            // only test the count.
            for (; m_spawns[m_next]; ++m_next) {
                if (auto* spawn = new (std::nothrow) WaveSpawn(m_env, GetPosition(), m_spawns[m_next])) {
                    qzEntity::AddChild(this, spawn);
                }
            }
            // With three counted spawns, no others alive and a threshold of 1, this passes once
            // two are gone.
            if (static_cast<tqEnv*>(m_env)->m_waveSpawnCount <= m_wave->threshold) {
                m_stateMachine.RequestState(kState_Cleared);
            }
            break;
        }
        case kState_Cleared:
            if (GetChildren().IsEmpty()) m_stateMachine.RequestState(kState_Done);
            break;
        case kState_Done: Kill(); break;
        default: break;
    }
}
