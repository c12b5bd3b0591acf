#pragma once
// Built by the object factory for PROXIMITY_ANIM_TILE (47).
#include <cstdint>

#include "stage/LevelObject.h"

class ProximityAnimTile : public LevelObject {
public:
    ProximityAnimTile(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, int32_t layerIndex)
        : LevelObject("ProximityAnimTile", env, spawnPoint, position, kUnitScale, 0.0f, layerIndex) {}
};
