#pragma once
// Built by the object factory for WALL_CRAWLER (235).
#include "stage/LevelObject.h"

class WallCrawler : public LevelObject {
public:
    WallCrawler(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale, float rotation)
        : LevelObject("WallCrawler", env, spawnPoint, position, scale, rotation) {}
};
