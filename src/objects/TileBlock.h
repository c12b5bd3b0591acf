#pragma once
// Built by the object factory for TILE_BLOCK (316).
#include "stage/LevelObject.h"

class TileBlock : public LevelObject {
public:
    TileBlock(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale)
        : LevelObject("TileBlock", env, spawnPoint, position, scale) {}
};
