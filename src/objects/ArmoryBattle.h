#pragma once
// Built by the object factory for ARMORY_BATTLE (199).
#include <cstdint>

#include "stage/LevelObject.h"

class ArmoryBattle : public LevelObject {
public:
    ArmoryBattle(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale, int32_t layerIndex)
        : LevelObject("ArmoryBattle", env, spawnPoint, position, scale, 0.0f, layerIndex) {}
};
