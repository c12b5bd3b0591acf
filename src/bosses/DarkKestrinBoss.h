#pragma once
// Built by the object factory for DARK_KESTRIN_BOSS (271).
#include <cstdint>

#include "stage/LevelObject.h"

class DarkKestrinBoss : public LevelObject {
public:
    DarkKestrinBoss(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, int32_t value0)
        : LevelObject("DarkKestrinBoss", env, spawnPoint, position), m_value0(value0) {}

    int32_t m_value0;
};
