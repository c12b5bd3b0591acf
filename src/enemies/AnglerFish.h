#pragma once
// Built by the object factory for ANGLER_FISH (107).
#include "stage/LevelObject.h"

class AnglerFish : public LevelObject {
public:
    AnglerFish(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale)
        : LevelObject("AnglerFish", env, spawnPoint, position, scale) {}
};
