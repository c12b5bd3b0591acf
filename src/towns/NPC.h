#pragma once
// Built by the object factory for NPC (90).
#include <cstdint>

#include "stage/LevelObject.h"

class NPC : public LevelObject {
public:
    NPC(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale, int32_t layerIndex,
        int32_t value0)
        : LevelObject("NPC", env, spawnPoint, position, scale, 0.0f, layerIndex), m_value0(value0) {}

    int32_t m_value0;
};
