#pragma once
// Built by the object factory for BOMB (52).
#include <cstdint>

#include "framework/LevelObject.h"

class Bomb : public LevelObject {
public:
    Bomb(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, int32_t value0, int32_t value1)
        : LevelObject("Bomb", env, spawnPoint, position), m_value0(value0), m_value1(value1) {}

    int32_t m_value0;
    int32_t m_value1;
};
