#pragma once
// Built by the object factory for SECRET_PF_DIRT (162), SECRET_PF_PAINTING (219).
#include <cstdint>

#include "stage/LevelObject.h"

class SecretPfDirt : public LevelObject {
public:
    SecretPfDirt(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, int32_t variant)
        : LevelObject("SecretPfDirt", env, spawnPoint, position), m_variant(variant) {}

    int32_t m_variant;
};
