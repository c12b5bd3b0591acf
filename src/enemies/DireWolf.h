#pragma once
// Built by the object factory for DIRE_WOLF (142).
#include "stage/LevelObject.h"

class DireWolf : public LevelObject {
public:
    DireWolf(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale)
        : LevelObject("DireWolf", env, spawnPoint, position, scale) {}
};
