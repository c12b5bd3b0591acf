#pragma once
// Built by the object factory for GUARD_ENEMY (201), GUARD_ENEMY_2 (202), GUARD_ENEMY_3 (203).
#include <cstdint>

#include "stage/LevelObject.h"

class GuardEnemy : public LevelObject {
public:
    GuardEnemy(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale, int32_t variant)
        : LevelObject("GuardEnemy", env, spawnPoint, position, scale), m_variant(variant) {}

    int32_t m_variant;
};
