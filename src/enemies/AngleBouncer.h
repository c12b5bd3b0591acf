#pragma once
// Built by the object factory for ANGLE_BOUNCER (58).
#include "stage/LevelObject.h"

class AngleBouncer : public LevelObject {
public:
    AngleBouncer(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale)
        : LevelObject("AngleBouncer", env, spawnPoint, position, scale) {}
};
