#pragma once
// Built by the object factory for OOLONG_NPC (222).
#include <cstdint>

#include "stage/LevelObject.h"

class OolongNPC : public LevelObject {
public:
    OolongNPC(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale, int32_t layerIndex)
        : LevelObject("OolongNPC", env, spawnPoint, position, scale, 0.0f, layerIndex) {}
};
