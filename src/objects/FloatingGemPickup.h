#pragma once
// Built by the object factory for FLOATING_GEM_PICKUP (304).
#include "stage/LevelObject.h"

class FloatingGemPickup : public LevelObject {
public:
    FloatingGemPickup(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position)
        : LevelObject("FloatingGemPickup", env, spawnPoint, position) {}
};
