#pragma once
// Built by the object factory for KESTRIN_BOSS (158).
#include "stage/LevelObject.h"

class KestrinBoss : public LevelObject {
public:
    KestrinBoss(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position)
        : LevelObject("KestrinBoss", env, spawnPoint, position) {}
};
