#pragma once
// Built by the object factory for BOOMER_RANGER (120).
#include "stage/LevelObject.h"

class BoomerRanger : public LevelObject {
public:
    BoomerRanger(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale)
        : LevelObject("BoomerRanger", env, spawnPoint, position, scale) {}
};
