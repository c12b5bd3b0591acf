#pragma once
// Built by the object factory for WINDUP_RAT (116).
#include "stage/LevelObject.h"

class WindupRat : public LevelObject {
public:
    WindupRat(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale)
        : LevelObject("WindupRat", env, spawnPoint, position, scale) {}
};
