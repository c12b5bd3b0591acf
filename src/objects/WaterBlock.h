#pragma once
// Built by the object factory for SWITCH_WATERBLOCK (230).
#include "stage/LevelObject.h"

class WaterBlock : public LevelObject {
public:
    WaterBlock(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position)
        : LevelObject("WaterBlock", env, spawnPoint, position) {}
};
