#pragma once
// Built by the object factory for KNIFE_ZONE (9), ENDLESS_SPAWN_ZONE (97), CROW_BOMBER_ZONE (98), FRY_FALL_ZONE (238).
#include <cstdint>

#include "stage/LevelObject.h"

class EndlessSpawnZone : public LevelObject {
public:
    EndlessSpawnZone(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale,
                     int32_t spawnedType, float spawnTime)
        : LevelObject("EndlessSpawnZone", env, spawnPoint, position, scale),
          m_spawnedType(spawnedType),
          m_spawnTime(spawnTime) {}

    int32_t m_spawnedType;
    float m_spawnTime;  // seconds
};
