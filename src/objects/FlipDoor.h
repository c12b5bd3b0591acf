#pragma once
// Built by the object factory for FLIP_DOOR (92).
#include "stage/LevelObject.h"

class FlipDoor : public LevelObject {
public:
    FlipDoor(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position)
        : LevelObject("FlipDoor", env, spawnPoint, position) {}
};
