#pragma once
// Built by the object factory for RAINBOW_BRIDGE (141).
#include "stage/LevelObject.h"

class RainbowBridge : public LevelObject {
public:
    RainbowBridge(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position)
        : LevelObject("RainbowBridge", env, spawnPoint, position) {}
};
