#pragma once
// Built by the object factory for SUPER_SKELETON (128).
#include "stage/LevelObject.h"

class SuperSkeleton : public LevelObject {
public:
    SuperSkeleton(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale)
        : LevelObject("SuperSkeleton", env, spawnPoint, position, scale) {}
};
