#pragma once
// Built by the object factory for SLIME_CLONE (94).
#include <cstdint>

#include "stage/LevelObject.h"

class SlimeClone : public LevelObject {
public:
    SlimeClone(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale, int32_t value0)
        : LevelObject("SlimeClone", env, spawnPoint, position, scale), m_value0(value0) {}

    int32_t m_value0;
};
