#pragma once
// Built by the object factory for HOOPKID_NPC (170).
#include <cstdint>

#include "stage/LevelObject.h"

class HoopKidNPC : public LevelObject {
public:
    HoopKidNPC(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale, int32_t layerIndex)
        : LevelObject("HoopKidNPC", env, spawnPoint, position, scale, 0.0f, layerIndex) {}
};
