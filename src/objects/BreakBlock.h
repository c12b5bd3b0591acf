#pragma once
// Built by the object factory for BREAK_BLOCK (165).
#include "stage/LevelObject.h"

class BreakBlock : public LevelObject {
public:
    BreakBlock(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position)
        : LevelObject("BreakBlock", env, spawnPoint, position) {}
};
