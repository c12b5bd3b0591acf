#pragma once
// Built by the object factory for SCIENCE_BARREL (221).
#include "framework/LevelObject.h"

class ScienceBarrel : public LevelObject {
public:
    ScienceBarrel(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position)
        : LevelObject("ScienceBarrel", env, spawnPoint, position) {}
};
