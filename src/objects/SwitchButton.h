#pragma once
// Built by the object factory for SWITCH_BUTTON (231).
#include "stage/LevelObject.h"

class SwitchButton : public LevelObject {
public:
    SwitchButton(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, float rotation)
        : LevelObject("SwitchButton", env, spawnPoint, position, kUnitScale, rotation) {}
};
