#pragma once
// Built by the object factory for BALL_BUMPER (190).
#include "stage/LevelObject.h"

class BallBumper : public LevelObject {
public:
    BallBumper(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale)
        : LevelObject("BallBumper", env, spawnPoint, position, scale) {}
};
