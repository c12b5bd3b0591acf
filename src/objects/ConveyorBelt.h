#pragma once
// Built by the object factory for CONVEYOR_BELT (113).
#include "framework/LevelObject.h"

class ConveyorBelt : public LevelObject {
public:
    ConveyorBelt(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale)
        : LevelObject("ConveyorBelt", env, spawnPoint, position, scale) {}
};
