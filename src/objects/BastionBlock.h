#pragma once
// Built by the object factory for BASTION_BLOCK (164).
#include "stage/LevelObject.h"

class BastionBlock : public LevelObject {
public:
    BastionBlock(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position)
        : LevelObject("BastionBlock", env, spawnPoint, position) {}
};
