#pragma once
// Built by the object factory for DROP_CAULDRON (27).
#include "stage/LevelObject.h"

class DropCauldron : public LevelObject {
public:
    DropCauldron(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position)
        : LevelObject("DropCauldron", env, spawnPoint, position) {}
};
