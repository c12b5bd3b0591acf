#pragma once
// Built by the object factory for RAINBOW_BIRD (286).
#include "stage/LevelObject.h"

class RainbowBird : public LevelObject {
public:
    RainbowBird(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale)
        : LevelObject("RainbowBird", env, spawnPoint, position, scale) {}
};
