#pragma once
// Built by the object factory for INFINITE_SLASH (246).
#include "stage/LevelObject.h"

class InfiniteSlashLantern : public LevelObject {
public:
    InfiniteSlashLantern(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale)
        : LevelObject("InfiniteSlashLantern", env, spawnPoint, position, scale) {}
};
