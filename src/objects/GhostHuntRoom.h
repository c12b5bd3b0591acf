#pragma once
// Built by the object factory for GHOST_HUNT_ROOM (174).
#include "stage/LevelObject.h"

class GhostHuntRoom : public LevelObject {
public:
    GhostHuntRoom(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position)
        : LevelObject("GhostHuntRoom", env, spawnPoint, position) {}
};
