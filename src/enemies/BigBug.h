#pragma once
// Built by the object factory for BIG_BUG (76).
#include "stage/LevelObject.h"

class BigBug : public LevelObject {
public:
    BigBug(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale)
        : LevelObject("BigBug", env, spawnPoint, position, scale) {}
};
