#pragma once
// Built by the object factory for FLOATING_PLATFORM (266).
#include "stage/LevelObject.h"

class FloatingPlatform : public LevelObject {
public:
    FloatingPlatform(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position)
        : LevelObject("FloatingPlatform", env, spawnPoint, position) {}
};
