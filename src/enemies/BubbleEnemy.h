#pragma once
// Built by the object factory for BUBBLE_ENEMY (23).
#include "stage/LevelObject.h"

class BubbleEnemy : public LevelObject {
public:
    BubbleEnemy(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position)
        : LevelObject("BubbleEnemy", env, spawnPoint, position) {}
};
