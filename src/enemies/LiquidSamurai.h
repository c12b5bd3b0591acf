#pragma once
// Built by the object factory for LIQUID_SAMURAI (156).
#include "framework/LevelObject.h"

class LiquidSamurai : public LevelObject {
public:
    LiquidSamurai(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale)
        : LevelObject("LiquidSamurai", env, spawnPoint, position, scale) {}
};
