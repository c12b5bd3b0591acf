#pragma once
// Built by the object factory for DRAW_BRIDGE (118).
#include "stage/LevelObject.h"

class DrawBridge : public LevelObject {
public:
    DrawBridge(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale)
        : LevelObject("DrawBridge", env, spawnPoint, position, scale) {}
};
