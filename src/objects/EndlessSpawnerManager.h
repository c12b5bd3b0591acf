#pragma once
// Built by the object factory for ENDLESS_SPAWNER_MANAGER (300).
#include "stage/LevelObject.h"

class EndlessSpawnerManager : public LevelObject {
public:
    EndlessSpawnerManager(tqEnv* env, qzSpawnPoint* spawnPoint)
        : LevelObject("EndlessSpawnerManager", env, spawnPoint, qzVec3()) {}
};
