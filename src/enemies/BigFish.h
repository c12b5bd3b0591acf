#pragma once
// Built by the object factory for BIG_FISH (267).
#include "stage/LevelObject.h"

class BigFish : public LevelObject {
public:
    BigFish(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale)
        : LevelObject("BigFish", env, spawnPoint, position, scale) {}
};
