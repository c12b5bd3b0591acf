#pragma once
// Built by the object factory for SINE_KNIFE (10).
#include "stage/LevelObject.h"

class SineKnife : public LevelObject {
public:
    SineKnife(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale)
        : LevelObject("SineKnife", env, spawnPoint, position, scale) {}
};
