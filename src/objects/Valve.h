#pragma once
// Built by the object factory for VALVE (100).
#include "stage/LevelObject.h"

class Valve : public LevelObject {
public:
    Valve(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position)
        : LevelObject("Valve", env, spawnPoint, position) {}
};
