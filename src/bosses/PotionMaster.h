#pragma once
// Built by the object factory for POTION_MASTER (121).
#include "stage/LevelObject.h"

class PotionMaster : public LevelObject {
public:
    PotionMaster(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale)
        : LevelObject("PotionMaster", env, spawnPoint, position, scale) {}
};
