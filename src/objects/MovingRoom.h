#pragma once
// Built by the object factory for MOVING_ROOM (117).
#include "stage/LevelObject.h"

class MovingRoom : public LevelObject {
public:
    MovingRoom(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale)
        : LevelObject("MovingRoom", env, spawnPoint, position, scale) {}
};
