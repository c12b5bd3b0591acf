#pragma once
// Built by the object factory for FLYING_RAT (33).
#include "stage/LevelObject.h"

class FlyingRat : public LevelObject {
public:
    FlyingRat(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position)
        : LevelObject("FlyingRat", env, spawnPoint, position) {}
};
