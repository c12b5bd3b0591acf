#pragma once
// Built by the object factory for PLAGUE_RAT (95).
#include "stage/LevelObject.h"

class PlagueRat : public LevelObject {
public:
    PlagueRat(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale)
        : LevelObject("PlagueRat", env, spawnPoint, position, scale) {}
};
