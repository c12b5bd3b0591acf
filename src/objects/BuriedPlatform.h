#pragma once
// Built by the object factory for BURIED_PLATFORM (80).
#include "stage/LevelObject.h"

class BuriedPlatform : public LevelObject {
public:
    BuriedPlatform(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position)
        : LevelObject("BuriedPlatform", env, spawnPoint, position) {}
};
