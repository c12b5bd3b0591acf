#pragma once
// Built by the object factory for CHAINMACE_OBJECT (252).
#include "stage/LevelObject.h"

class ChainMace : public LevelObject {
public:
    ChainMace(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale)
        : LevelObject("ChainMace", env, spawnPoint, position, scale) {}
};
