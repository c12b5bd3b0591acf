#pragma once
// Built by the object factory for DIG_CLOD (112).
#include "stage/LevelObject.h"

class DigClod : public LevelObject {
public:
    DigClod(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale)
        : LevelObject("DigClod", env, spawnPoint, position, scale) {}
};
