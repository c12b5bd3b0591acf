#pragma once
// Built by the object factory for LIGHTNING_AREA (126).
#include "stage/LevelObject.h"

class LightningArea : public LevelObject {
public:
    LightningArea(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale)
        : LevelObject("LightningArea", env, spawnPoint, position, scale) {}
};
