#pragma once
// Built by the object factory for SCREEN_WRAP_AREA (299).
#include "framework/LevelObject.h"

class ScreenWrapArea : public LevelObject {
public:
    ScreenWrapArea(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale)
        : LevelObject("ScreenWrapArea", env, spawnPoint, position, scale) {}
};
