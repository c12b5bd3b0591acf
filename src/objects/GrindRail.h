#pragma once
// Built by the object factory for GRIND_RAIL (273).
#include <cstdint>

#include "stage/LevelObject.h"

class GrindRail : public LevelObject {
public:
    GrindRail(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale, int32_t value0,
              int32_t value1)
        : LevelObject("GrindRail", env, spawnPoint, position, scale), m_value0(value0), m_value1(value1) {}

    int32_t m_value0;
    int32_t m_value1;
};
