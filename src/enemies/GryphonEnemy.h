#pragma once
// Built by the object factory for GRYPHON_ENEMY (38).
#include "stage/LevelObject.h"

class GryphonEnemy : public LevelObject {
public:
    GryphonEnemy(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale)
        : LevelObject("GryphonEnemy", env, spawnPoint, position, scale) {}
};
