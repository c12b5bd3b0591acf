#pragma once
// Built by the object factory for TOWER_HUB_BG_MAP (305).
#include <cstdint>

#include "stage/LevelObject.h"

class TowerHubBGMap : public LevelObject {
public:
    TowerHubBGMap(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, int32_t layerIndex)
        : LevelObject("TowerHubBGMap", env, spawnPoint, position, kUnitScale, 0.0f, layerIndex) {}
};
