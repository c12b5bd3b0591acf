#pragma once
// Built by the object factory for DIG_PILE (13), TROLL_MOLE (56).
#include <cstdint>

#include "stage/LevelObject.h"

class DigPile : public LevelObject {
public:
    DigPile(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, int32_t variant)
        : LevelObject("DigPile", env, spawnPoint, position), m_variant(variant) {}

    int32_t m_variant;
};
