#pragma once
// Built by the object factory for ZUBAZ_BOSS (153).
#include "stage/LevelObject.h"

class ZubazBoss : public LevelObject {
public:
    ZubazBoss(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position)
        : LevelObject("ZubazBoss", env, spawnPoint, position) {}
};
