#pragma once
// Built by the object factory for BUBBLE_ZONE (22).
#include "stage/LevelObject.h"

class BubbleZone : public LevelObject {
public:
    BubbleZone(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale)
        : LevelObject("BubbleZone", env, spawnPoint, position, scale) {}
};
