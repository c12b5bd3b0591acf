#pragma once
// Built by the object factory for FLYING_SKIFF (277).
#include "objects/EndlessSpawnerLink.h"
#include "stage/LevelObject.h"

class FlyingSkiff : public LevelObject {
public:
    FlyingSkiff(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale)
        : LevelObject("FlyingSkiff", env, spawnPoint, position, scale) {}

    EndlessSpawnerLink m_spawner;
};
