#pragma once
// Built by the object factory for TOWER_HOLE (295).
#include <cstdint>

#include "stage/LevelObject.h"

class TowerHole : public LevelObject {
public:
    TowerHole(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, int32_t layerIndex)
        : LevelObject("TowerHole", env, spawnPoint, position, kUnitScale, 0.0f, layerIndex) {}
};
