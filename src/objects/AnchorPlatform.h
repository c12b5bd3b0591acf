#pragma once
// Built by the object factory for ANCHOR_PLATFORM (82).
#include "stage/LevelObject.h"

class AnchorPlatform : public LevelObject {
public:
    AnchorPlatform(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position)
        : LevelObject("AnchorPlatform", env, spawnPoint, position) {}
};
