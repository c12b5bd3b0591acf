#pragma once
// Built by the object factory for MISSILE_RIDE (111).
#include "stage/LevelObject.h"

class MissileRide : public LevelObject {
public:
    MissileRide(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale, float rotation)
        : LevelObject("MissileRide", env, spawnPoint, position, scale, rotation) {}
};
