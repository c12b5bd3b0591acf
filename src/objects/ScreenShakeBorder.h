#pragma once
// Built by the object factory for SCREEN_SHAKE_BORDER (192).
#include "stage/LevelObject.h"

class ScreenShakeBorder : public LevelObject {
public:
    ScreenShakeBorder(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position)
        : LevelObject("ScreenShakeBorder", env, spawnPoint, position) {}
};
