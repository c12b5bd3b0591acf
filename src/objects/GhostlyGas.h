#pragma once
// Built by the object factory for GHOSTLY_GAS (307).
#include "stage/LevelObject.h"

class GhostlyGas : public LevelObject {
public:
    GhostlyGas(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale)
        : LevelObject("GhostlyGas", env, spawnPoint, position, scale) {}
};
