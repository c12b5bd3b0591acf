#pragma once
// Built by the object factory for EXPLODING_BARREL (217).
#include "stage/LevelObject.h"

class ExplodingBarrel : public LevelObject {
public:
    ExplodingBarrel(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position)
        : LevelObject("ExplodingBarrel", env, spawnPoint, position) {}
};
