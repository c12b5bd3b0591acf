#pragma once
// Built by the object factory for BARD_NPC (169).
#include <cstdint>

#include "stage/LevelObject.h"

class BardNPC : public LevelObject {
public:
    BardNPC(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale, int32_t layerIndex)
        : LevelObject("BardNPC", env, spawnPoint, position, scale, 0.0f, layerIndex) {}
};
