#pragma once
// Built by the object factory for LAUNCH_ROCK (5).
#include "stage/LevelObject.h"

class LaunchRock : public LevelObject {
public:
    LaunchRock(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position)
        : LevelObject("LaunchRock", env, spawnPoint, position) {}
};
