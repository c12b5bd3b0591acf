#pragma once
// Built by the object factory for DARKNESS_WELL (310).
#include "stage/LevelObject.h"

class DarknessWell : public LevelObject {
public:
    DarknessWell(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale)
        : LevelObject("DarknessWell", env, spawnPoint, position, scale) {}
};
