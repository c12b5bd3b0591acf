#pragma once
// Built by the object factory for RAIL_RIDER_ENEMY (285).
#include "stage/LevelObject.h"

class RailRiderEnemy : public LevelObject {
public:
    RailRiderEnemy(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale)
        : LevelObject("RailRiderEnemy", env, spawnPoint, position, scale) {}
};
