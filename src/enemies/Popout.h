#pragma once
// Built by the object factory for POPOUT (54).
#include "stage/LevelObject.h"

class Popout : public LevelObject {
public:
    Popout(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale)
        : LevelObject("Popout", env, spawnPoint, position, scale) {}
};
