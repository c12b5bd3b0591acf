#pragma once
// Built by the object factory for WATERLAYER (268).
#include "stage/LevelObject.h"

class WaterLayer : public LevelObject {
public:
    WaterLayer(tqEnv* env, qzSpawnPoint* spawnPoint) : LevelObject("WaterLayer", env, spawnPoint, qzVec3()) {}
};
