#pragma once
// Built by the object factory for FALLING_BLOCK (182).
#include "stage/LevelObject.h"

class FallingBlock : public LevelObject {
public:
    FallingBlock(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position)
        : LevelObject("FallingBlock", env, spawnPoint, position) {}
};
