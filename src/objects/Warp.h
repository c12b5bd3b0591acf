#pragma once
// Built by the object factory for WARP (2).
#include "stage/LevelObject.h"

class Warp : public LevelObject {
public:
    Warp(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position)
        : LevelObject("Warp", env, spawnPoint, position) {}
};
