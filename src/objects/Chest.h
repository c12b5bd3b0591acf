#pragma once
// Built by the object factory for CHEST (20).
#include <cstdint>

#include "framework/LevelObject.h"

class Chest : public LevelObject {
public:
    Chest(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale, int32_t value0)
        : LevelObject("Chest", env, spawnPoint, position, scale), m_value0(value0) {}

    int32_t m_value0;
};
