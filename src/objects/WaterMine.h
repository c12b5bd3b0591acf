#pragma once
// Built by the object factory for WATER_MINE (81).
#include "stage/LevelObject.h"

class WaterMine : public LevelObject {
public:
    WaterMine(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position)
        : LevelObject("WaterMine", env, spawnPoint, position) {}
};
