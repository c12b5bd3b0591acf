#pragma once
// Built by the object factory for BEETLE_HOPPER (259).
#include "stage/LevelObject.h"

class BeetleHopper : public LevelObject {
public:
    BeetleHopper(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale)
        : LevelObject("BeetleHopper", env, spawnPoint, position, scale) {}
};
