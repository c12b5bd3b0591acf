#pragma once
// Built by the object factory for FISHING_POINT (104).
#include "stage/LevelObject.h"

class FishingPoint : public LevelObject {
public:
    FishingPoint(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position)
        : LevelObject("FishingPoint", env, spawnPoint, position) {}
};
