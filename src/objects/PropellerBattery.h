#pragma once
// Built by the object factory for PROPELLER_BATTERY (40).
#include "stage/LevelObject.h"

class PropellerBattery : public LevelObject {
public:
    PropellerBattery(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, float rotation)
        : LevelObject("PropellerBattery", env, spawnPoint, position, kUnitScale, rotation) {}
};
