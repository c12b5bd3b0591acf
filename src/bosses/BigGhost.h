#pragma once
// Built by the object factory for BIG_GHOST (176).
#include <cstdint>

#include "stage/LevelObject.h"

class BigGhost : public LevelObject {
public:
    BigGhost(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, int32_t value0)
        : LevelObject("BigGhost", env, spawnPoint, position), m_value0(value0) {}

    int32_t m_value0;
};
