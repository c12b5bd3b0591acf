#pragma once
// Built by the object factory for GHOST_ORB (175).
#include "stage/LevelObject.h"

class GhostOrb : public LevelObject {
public:
    GhostOrb(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale)
        : LevelObject("GhostOrb", env, spawnPoint, position, scale) {}
};
