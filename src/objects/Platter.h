#pragma once
// Built by the object factory for PLATTER (14).
#include <cstdint>

#include "stage/LevelObject.h"

class Platter : public LevelObject {
public:
    Platter(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, int32_t value0, int32_t value1)
        : LevelObject("Platter", env, spawnPoint, position), m_value0(value0), m_value1(value1) {}

    int32_t m_value0;
    int32_t m_value1;
};
