#pragma once
// What the world manager runs: an ordered list of environments.
#include "qzList.h"

class qzEnv;

class qzWorld {
public:
    qzWorld() : m_managerNode(this) {}
    // Deletes every environment, then leaves the world manager's list.
    virtual ~qzWorld();
    // Nothing happens for dt = 0.
    virtual void Update(float dt);

    void AddEnv(qzEnv* env);

    qzWorld(const qzWorld&) = delete;
    qzWorld& operator=(const qzWorld&) = delete;

    qzListNode<qzWorld> m_managerNode;
    qzList<qzEnv> m_envs;
    float m_totalTime = 0.0f;  // seconds
};
