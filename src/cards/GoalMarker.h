#pragma once
// Built by the object factory for GOAL_MARKER (103).
#include "stage/LevelObject.h"

class GoalMarker : public LevelObject {
public:
    GoalMarker(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position)
        : LevelObject("GoalMarker", env, spawnPoint, position) {}
};
