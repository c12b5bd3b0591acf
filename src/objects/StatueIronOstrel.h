#pragma once
// Built by the object factory for STATUE_IRON_OSTREL (125).
#include "stage/LevelObject.h"

class StatueIronOstrel : public LevelObject {
public:
    StatueIronOstrel(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale)
        : LevelObject("StatueIronOstrel", env, spawnPoint, position, scale) {}
};
