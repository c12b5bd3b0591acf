#pragma once
// Built by the object factory for ANIM_TILE (46).
#include <cstdint>

#include "stage/LevelObject.h"

class AnimTile : public LevelObject {
public:
    AnimTile(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, int32_t layerIndex)
        : LevelObject("AnimTile", env, spawnPoint, position, kUnitScale, 0.0f, layerIndex) {}
};
