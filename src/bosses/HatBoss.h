#pragma once
// Built by the object factory for HAT_BOSS (160).
#include "stage/LevelObject.h"

class HatBoss : public LevelObject {
public:
    HatBoss(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position)
        : LevelObject("HatBoss", env, spawnPoint, position) {}
};
