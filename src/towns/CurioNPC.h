#pragma once
// Built by the object factory for TOWER_HUB_CURIO (309).
#include <cstdint>

#include "stage/LevelObject.h"

class CurioNPC : public LevelObject {
public:
    CurioNPC(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale, int32_t layerIndex)
        : LevelObject("CurioNPC", env, spawnPoint, position, scale, 0.0f, layerIndex) {}
};
