#pragma once
// Built by the object factory for SPIDER_CAULDRON (93).
#include "stage/LevelObject.h"

class SpiderCauldron : public LevelObject {
public:
    SpiderCauldron(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale)
        : LevelObject("SpiderCauldron", env, spawnPoint, position, scale) {}
};
