#pragma once
// Built by the object factory for HAT_SHOP (198).
#include "stage/LevelObject.h"

class HatShop : public LevelObject {
public:
    HatShop(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position)
        : LevelObject("HatShop", env, spawnPoint, position) {}
};
