#pragma once
// Built by the object factory for CROWNDALIER (30).
#include "stage/LevelObject.h"

class Crowndalier : public LevelObject {
public:
    Crowndalier(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position)
        : LevelObject("Crowndalier", env, spawnPoint, position) {}
};
