#include "objects/WaveSpawn.h"

#include "enemies/Enemy.h"
#include "stage/LevelObject.h"
#include "stage/tqEnv.h"
#include "qzSpawnManager.h"

WaveSpawn::WaveSpawn(qzEnv* env, const qzVec3& position, const WaveSpawnDesc* desc)
    : qzEntity(env, nullptr), m_delay(desc->delay), m_desc(desc), m_counted(desc->counted), m_stateMachine(this) {
    SetPosition(position);
    if (m_counted) ++static_cast<tqEnv*>(env)->m_waveSpawnCount;
    AddComponent(&m_stateMachine, false);
    m_stateMachine.RequestState(kState_Start);
}

WaveSpawn::~WaveSpawn() {
    // Its enemy, a child deleted after this body has run, must not reach back into this spawn.
    if (auto* enemy = dynamic_cast<Enemy*>(m_spawned.Get()); enemy && enemy->m_pTracker == this) {
        enemy->m_pTracker = nullptr;
    }
    // An environment that is being destroyed is no longer a whole tqEnv and keeps no count.
    if (m_counted && m_env && !m_env->m_beingDestroyed) {
        auto* env = static_cast<tqEnv*>(m_env);
        if (env->m_waveSpawnCount > 0) --env->m_waveSpawnCount;
    }
    RemoveComponent(&m_stateMachine);
}

void WaveSpawn::OnStateUpdate() {
    switch (m_stateMachine.GetState()) {
        case kState_Start: m_stateMachine.RequestState(kState_Waiting); break;
        case kState_Waiting: {
            m_delay -= m_frameDt;
            if (m_delay > 0.0f || m_spawned.Get()) break;
            if (m_spawnsLeft <= 0) {
                m_stateMachine.RequestState(kState_Done);
                break;
            }
            --m_spawnsLeft;
            qzEntity* object = qzSpawnManager::s_createObject
                                   ? qzSpawnManager::s_createObject(m_env, nullptr, uint32_t(m_desc->type),
                                                                    m_desc->position, m_desc->size, 0.0f, 0, 0)
                                   : nullptr;
            if (!object) {
                // A type the factory leaves empty: the spawn counts as gone at once.
                LogLevelNode(nullptr, "wave spawn: type %d builds nothing", m_desc->type);
                m_stateMachine.RequestState(kState_Done);
                break;
            }
            object->m_cullMode = 0;
            if (auto* enemy = dynamic_cast<Enemy*>(object)) enemy->m_pTracker = this;
            object->m_objectType = uint32_t(m_desc->type);
            qzEntityRef::Set(&m_spawned, object);
            qzEntity::AddChild(this, object);
            break;
        }
        case kState_Done: Kill(); break;
        default: break;
    }
}
