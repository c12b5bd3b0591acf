#pragma once
// Built by the object factory for FLYING_STOMPER (55).
#include "stage/LevelObject.h"

class FlyingStomper : public LevelObject {
public:
    FlyingStomper(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale)
        : LevelObject("FlyingStomper", env, spawnPoint, position, scale) {}
};
