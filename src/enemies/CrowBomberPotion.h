#pragma once
// Built by the object factory for CROW_BOMBER_POTION (289).
#include "stage/LevelObject.h"

class CrowBomberPotion : public LevelObject {
public:
    CrowBomberPotion(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale)
        : LevelObject("CrowBomberPotion", env, spawnPoint, position, scale) {}
};
