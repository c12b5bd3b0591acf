#pragma once
// Built by the object factory for TOWER_WINDOW (276).
#include <cstdint>

#include "stage/LevelObject.h"

class TowerWindow : public LevelObject {
public:
    TowerWindow(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, int32_t layerIndex)
        : LevelObject("TowerWindow", env, spawnPoint, position, kUnitScale, 0.0f, layerIndex) {}
};
