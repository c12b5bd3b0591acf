#pragma once
// Built by the object factory for SKELETON_ENEMY (106).
#include <cstdint>

#include "stage/LevelObject.h"

class SkeletonEnemy : public LevelObject {
public:
    SkeletonEnemy(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale, int32_t value0)
        : LevelObject("SkeletonEnemy", env, spawnPoint, position, scale), m_value0(value0) {}

    int32_t m_value0;
};
