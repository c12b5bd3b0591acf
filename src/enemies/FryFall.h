#pragma once
// Built by the object factory for FRY_FALL (236).
#include "stage/LevelObject.h"

class FryFall : public LevelObject {
public:
    FryFall(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position)
        : LevelObject("FryFall", env, spawnPoint, position) {}
};
