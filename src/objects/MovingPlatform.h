#pragma once
// Built by the object factory for MOVING_PLATFORM (29), GHOST_PLATFORM (298).
#include <cstdint>

#include "framework/LevelObject.h"

class MovingPlatform : public LevelObject {
public:
    MovingPlatform(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale, float rotation,
                   int32_t ghostFlag)
        : LevelObject("MovingPlatform", env, spawnPoint, position, scale, rotation), m_ghostFlag(ghostFlag) {}

    int32_t m_ghostFlag;
};
