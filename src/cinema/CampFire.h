#pragma once
// Built by the object factory for CAMP_FIRE (133).
#include "stage/LevelObject.h"

class CampFire : public LevelObject {
public:
    CampFire(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale)
        : LevelObject("CampFire", env, spawnPoint, position, scale) {}
};
