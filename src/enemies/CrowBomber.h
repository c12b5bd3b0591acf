#pragma once
// Built by the object factory for CROW_BOMBER (96).
#include "stage/LevelObject.h"

class CrowBomber : public LevelObject {
public:
    CrowBomber(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale)
        : LevelObject("CrowBomber", env, spawnPoint, position, scale) {}
};
