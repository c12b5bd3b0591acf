#pragma once
// Built by the object factory for CONVEYOR_BELT (113).
#include "stage/LevelObject.h"

class ConveyorBelt : public LevelObject {
public:
    ConveyorBelt(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale)
        : LevelObject("ConveyorBelt", env, spawnPoint, position, scale) {}

    // The water variant splashes a player that lands in it (the pink one with its own splash).
    uint8_t m_water = 0;
    uint8_t m_pink = 0;
    qzVec3 m_halfExtents;  // of the belt's surface
};
