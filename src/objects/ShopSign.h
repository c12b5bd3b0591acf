#pragma once
// Built by the object factory for SHOP_SIGN (191).
#include "stage/LevelObject.h"

class ShopSign : public LevelObject {
public:
    ShopSign(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale)
        : LevelObject("ShopSign", env, spawnPoint, position, scale) {}
};
