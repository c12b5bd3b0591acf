#pragma once
// Built by the object factory for SWITCH (26).
#include "stage/LevelObject.h"

class Switch : public LevelObject {
public:
    Switch(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position)
        : LevelObject("Switch", env, spawnPoint, position) {}
};
