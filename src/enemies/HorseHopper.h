#pragma once
// Built by the object factory for HORSE_HOPPER (60).
#include "stage/LevelObject.h"

class HorseHopper : public LevelObject {
public:
    HorseHopper(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale)
        : LevelObject("HorseHopper", env, spawnPoint, position, scale) {}
};
