#pragma once
// Built by the object factory for DRAGON_WHELP (147).
#include "stage/LevelObject.h"

class DragonWhelp : public LevelObject {
public:
    DragonWhelp(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale)
        : LevelObject("DragonWhelp", env, spawnPoint, position, scale) {}
};
