#pragma once
// Built by the object factory for ENDLESS_SPAWNER (34), CANNONBALL_SPAWNER (41), CANNONBALL_SMALL_SPAWNER (42),
// DRIP_GOO (62), DRIP_LAVA (64), ROLLING_DEATH_ENDLESS (139), BUBBLE_RISE (154), FRY_FALL_ENDLESS (237),
// FLYING_SKIFF_ENDLESS (278), POTION_HOLE (290).
#include <cstdint>

#include "stage/LevelObject.h"

class EndlessSpawner : public LevelObject {
public:
    EndlessSpawner(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale, float rotation,
                   int32_t spawnedType, int32_t maxAlive, float interval, float firstDelay, int32_t managed)
        : LevelObject("EndlessSpawner", env, spawnPoint, position, scale, rotation),
          m_spawnedType(spawnedType),
          m_maxAlive(maxAlive),
          m_interval(interval),
          m_firstDelay(firstDelay),
          m_managed(managed) {}

    int32_t m_spawnedType;
    int32_t m_maxAlive;
    float m_interval;    // seconds
    float m_firstDelay;  // seconds
    int32_t m_managed;
    int32_t m_liveCount = 0;  // objects it made that are alive; a flying rat counts itself out once
};
