#pragma once
// Built by the object factory for LADDER_CLIMBER (148).
#include "stage/LevelObject.h"

class LadderClimber : public LevelObject {
public:
    LadderClimber(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale)
        : LevelObject("LadderClimber", env, spawnPoint, position, scale) {}
};
