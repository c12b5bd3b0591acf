#pragma once
// Built by the object factory for MIMIC_CHEST (257).
#include "stage/LevelObject.h"

class MimicChest : public LevelObject {
public:
    MimicChest(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale)
        : LevelObject("MimicChest", env, spawnPoint, position, scale) {}
};
