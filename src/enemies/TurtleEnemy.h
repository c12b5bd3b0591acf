#pragma once
// Built by the object factory for TURTLE_ENEMY (8).
#include "stage/LevelObject.h"

class TurtleEnemy : public LevelObject {
public:
    TurtleEnemy(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position)
        : LevelObject("TurtleEnemy", env, spawnPoint, position) {}
};
