#include "framework/tqWorld.h"

#include <cstdio>

#include "framework/tqEnv.h"

tqWorld::tqWorld(const char* levelPath, int32_t mode) : m_mode(mode) {
    snprintf(m_levelPath, sizeof(m_levelPath), "%s", levelPath ? levelPath : "");
    m_pEnv = new tqEnv(mode);
    m_pEnv->AttachComponents();
    AddEnv(m_pEnv);
}

// The environment goes with the world's environment list.
tqWorld::~tqWorld() = default;
