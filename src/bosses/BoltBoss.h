#pragma once
// Built by the object factory for BOLT_BOSS (157).
#include "stage/LevelObject.h"

class BoltBoss : public LevelObject {
public:
    BoltBoss(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position)
        : LevelObject("BoltBoss", env, spawnPoint, position) {}
};
