#pragma once
// Built by the object factory for SWITCH_BLOCK (36).
#include "stage/LevelObject.h"

class SwitchBlock : public LevelObject {
public:
    SwitchBlock(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position)
        : LevelObject("SwitchBlock", env, spawnPoint, position) {}
};
