#pragma once
// Built by the object factory for GULPER_MAGE (115).
#include "stage/LevelObject.h"

class GulperMage : public LevelObject {
public:
    GulperMage(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position)
        : LevelObject("GulperMage", env, spawnPoint, position) {}
};
