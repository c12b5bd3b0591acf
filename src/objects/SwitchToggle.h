#pragma once
// Built by the object factory for SWITCH_TOGGLE (232).
#include "stage/LevelObject.h"

class SwitchToggle : public LevelObject {
public:
    SwitchToggle(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale)
        : LevelObject("SwitchToggle", env, spawnPoint, position, scale) {}
};
