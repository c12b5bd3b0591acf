#pragma once
// Built by the object factory for TORQUE_LIFT (279).
#include "stage/LevelObject.h"

class TorqueLift : public LevelObject {
public:
    TorqueLift(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, float rotation)
        : LevelObject("TorqueLift", env, spawnPoint, position, kUnitScale, rotation) {}
};
