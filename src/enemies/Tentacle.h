#pragma once
// Built by the object factory for TENTACLE (87).
#include "stage/LevelObject.h"

class Tentacle : public LevelObject {
public:
    Tentacle(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale, float rotation)
        : LevelObject("Tentacle", env, spawnPoint, position, scale, rotation) {}
};
