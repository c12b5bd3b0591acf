#pragma once
// Built by the object factory for GHOST_ENCROACHER (136).
#include "stage/LevelObject.h"

class GhostEncroacher : public LevelObject {
public:
    GhostEncroacher(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position)
        : LevelObject("GhostEncroacher", env, spawnPoint, position) {}
};
