#pragma once
// Built by the object factory for PLAGUE_OSTREL_BOSS (123).
#include <cstdint>

#include "stage/LevelObject.h"

class PlagueOstrelBoss : public LevelObject {
public:
    PlagueOstrelBoss(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, int32_t value0)
        : LevelObject("PlagueOstrelBoss", env, spawnPoint, position), m_value0(value0) {}

    int32_t m_value0;
};
