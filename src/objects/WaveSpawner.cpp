/*
 * Walks a null-ended list of waves with a state machine, keeping one current runner at a time.
 * Entering the wave state makes the runner for m_index, and the update polls it and advances the
 * index. Earlier runners may still be alive as children, so the end waits for the child list to
 * empty, not just for the last wave to clear.
 */
#include "objects/WaveSpawner.h"

#include <new>

#include "objects/WaveRunner.h"
#include "objects/WaveSpawn.h"

WaveSpawner::WaveSpawner(qzEnv* env, const qzVec3& position) : qzEntity(env, nullptr), m_stateMachine(this) {
    SetPosition(position);
    AddComponent(&m_stateMachine, false);
    m_stateMachine.RequestState(kState_Start);
}

WaveSpawner::WaveSpawner(qzEnv* env, const qzVec3& position, WaveDesc** waves, EndCallback onEnd, void* context)
    : WaveSpawner(env, position) {
    m_waves = waves;
    m_onEnd = onEnd;
    m_context = context;
}

WaveSpawner::~WaveSpawner() {
    if (m_ownsList) delete[] m_waves;
    RemoveComponent(&m_stateMachine);
}

void WaveSpawner::Request(int32_t state) {
    if (m_stateMachine.GetState() != state) m_stateMachine.RequestState(state);
}

void WaveSpawner::OnStateEnter() {
    switch (m_stateMachine.GetState()) {
        case kState_Wave: {
            // A missing list or an empty one gives no runner, and the update then goes to the
            // stopped state, so the end callback still comes.
            const WaveDesc* wave = m_waves ? m_waves[m_index] : nullptr;
            m_runner = wave ? new (std::nothrow) WaveRunner(m_env, GetPosition(), wave) : nullptr;
            if (m_runner) qzEntity::AddChild(this, m_runner);
            break;
        }
        case kState_Done:
            if (m_onEnd) m_onEnd(m_context);
            break;
        default: break;
    }
}

void WaveSpawner::OnStateUpdate() {
    switch (m_stateMachine.GetState()) {
        case kState_Start: Request(kState_Ready); break;
        case kState_Ready: Request(kState_Wave); break;
        case kState_Wave: {
            if (!m_runner) {
                Request(kState_Stopped);
                break;
            }
            const int32_t state = m_runner->GetState();
            if (state != WaveRunner::kState_Cleared && state != WaveRunner::kState_Done) break;
            ++m_index;
            // The next wave enters the same state again, which makes its runner.
            if (m_waves[m_index]) {
                // This must bypass Request, which would drop a request for the state it is already
                // in.
                m_stateMachine.RequestState(kState_Wave);
            } else {
                m_runner = nullptr;
                Request(kState_Stopped);
            }
            break;
        }
        case kState_Stopped:
            m_runner = nullptr;
            if (GetChildren().IsEmpty()) Request(kState_Done);
            break;
        case kState_Done: Kill(); break;
        default: break;
    }
}

// The children of the entity passed in must all be WaveSpawn objects, since the cast is unchecked.
void WaveSpawner::KillSpawned(qzEntity* runner) {
    runner->GetChildren().ForEach([](qzEntity* child) {
        auto* spawn = static_cast<WaveSpawn*>(child);
        if (qzEntity* object = spawn->GetSpawned()) object->Kill();
        qzEntityRef::Set(&spawn->m_spawned, nullptr);
        child->GetChildren().ForEach([](qzEntity* grandchild) { grandchild->Kill(); });
        child->Kill();
    });
}

void WaveSpawner::Abandon() {
    // Cleared first, because entering the done state would otherwise call back into an owner that
    // is going.
    m_onEnd = nullptr;
    // The spawned objects are killed before their runner is deleted, while the spawns that refer
    // to them still exist.
    while (qzEntity* runner = GetChildren().GetFirst()) {
        KillSpawned(runner);
        runner->DetachAndDelete();
    }
    m_runner = nullptr;
    // The pointer and the flag are reset after this so that the destructor does not free the list
    // again.
    if (m_ownsList) delete[] m_waves;
    m_waves = nullptr;
    m_ownsList = false;
    Kill();
}
