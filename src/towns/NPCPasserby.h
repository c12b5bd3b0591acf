#pragma once
// Built by the object factory for NPC_PASSERBY (144).
#include <cstdint>

#include "stage/LevelObject.h"

class NPCPasserby : public LevelObject {
public:
    NPCPasserby(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale, int32_t value0,
                int32_t value1)
        : LevelObject("NPCPasserby", env, spawnPoint, position, scale), m_value0(value0), m_value1(value1) {}

    int32_t m_value0;
    int32_t m_value1;
};
