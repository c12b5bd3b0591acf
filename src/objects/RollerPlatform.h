#pragma once
// Built by the object factory for ROLLER_PLATFORM (138).
#include "stage/LevelObject.h"

class RollerPlatform : public LevelObject {
public:
    RollerPlatform(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale)
        : LevelObject("RollerPlatform", env, spawnPoint, position, scale) {}
};
