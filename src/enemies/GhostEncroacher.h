#pragma once
// Built by the object factory for GHOST_ENCROACHER (136).
#include "framework/LevelObject.h"

class GhostEncroacher : public LevelObject {
public:
    GhostEncroacher(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position)
        : LevelObject("GhostEncroacher", env, spawnPoint, position) {}
};
