#pragma once
// Built by the object factory for BUBBLE_DRAGON (161).
#include "stage/LevelObject.h"

class BubbleDragon : public LevelObject {
public:
    BubbleDragon(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale)
        : LevelObject("BubbleDragon", env, spawnPoint, position, scale) {}
};
