#pragma once
// Built by the object factory for ROLLING_DEATH (88).
#include "stage/LevelObject.h"
#include "qzSpawnPoint.h"

class RollingDeath : public LevelObject {
public:
    RollingDeath(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position)
        : LevelObject("RollingDeath", env, spawnPoint, position),
          m_ridesBelts(!(spawnPoint && spawnPoint->GetProperty("NOCONVEYER"))) {}

    bool m_ridesBelts;  // conveyor belts carry it unless its node has "NOCONVEYER"
};
