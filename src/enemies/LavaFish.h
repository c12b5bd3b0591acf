#pragma once
// Built by the object factory for LAVA_FISH (59).
#include "stage/LevelObject.h"

class LavaFish : public LevelObject {
public:
    LavaFish(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position)
        : LevelObject("LavaFish", env, spawnPoint, position) {}
};
