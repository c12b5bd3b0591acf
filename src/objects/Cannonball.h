#pragma once
// Built by the object factory for CANNONBALL (43), CANNONBALL_SMALL (44).
#include <cstdint>

#include "stage/LevelObject.h"

class Cannonball : public LevelObject {
public:
    Cannonball(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale, float rotation,
               int32_t smallFlag)
        : LevelObject("Cannonball", env, spawnPoint, position, scale, rotation), m_smallFlag(smallFlag) {}

    int32_t m_smallFlag;
    float m_launchSpeed = 0.0f;  // 0 keeps the default
    float m_spawnSound = 0.0f;
};
