/*
 * Runs a world's environments in list order and, when the world is destroyed, unlinks each from
 * the list before deleting it.
 */
#include "qzWorld.h"

#include "qzEnv.h"

qzWorld::~qzWorld() {
    m_envs.ForEach([](qzEnv* env) {
        qzList<qzEnv>::Remove(&env->m_worldNode);
        delete env;
    });
    qzList<qzWorld>::Remove(&m_managerNode);
}

void qzWorld::Update(float dt) {
    if (dt == 0.0f) return;
    m_envs.ForEach([dt](qzEnv* env) { env->Update(dt); });
    m_totalTime += dt;
}

void qzWorld::AddEnv(qzEnv* env) { m_envs.PushBack(&env->m_worldNode); }
