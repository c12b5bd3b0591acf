#include "cards/CartWorld.h"

#include <cstdio>

CartWorld::CartWorld(const char* levelPath, int32_t mode) : m_mode(mode) {
    snprintf(m_levelPath, sizeof(m_levelPath), "%s", levelPath ? levelPath : "");
}
