#pragma once
// Built by the object factory for SCARAB_ENEMY (37), SPIKEBEETLE_ENEMY (239).
#include <cstdint>

#include "stage/LevelObject.h"

class ScarabEnemy : public LevelObject {
public:
    ScarabEnemy(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale, int32_t variant)
        : LevelObject("ScarabEnemy", env, spawnPoint, position, scale), m_variant(variant) {}

    int32_t m_variant;
};
