#pragma once
// Built by the object factory for LAVA_GOO_POOL (61).
#include "framework/LevelObject.h"

class LavaGooPool : public LevelObject {
public:
    LavaGooPool(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position)
        : LevelObject("LavaGooPool", env, spawnPoint, position) {}
};
