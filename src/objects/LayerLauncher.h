#pragma once
// Built by the object factory for LAYER_LAUNCHER (163).
#include "stage/LevelObject.h"

class LayerLauncher : public LevelObject {
public:
    LayerLauncher(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position)
        : LevelObject("LayerLauncher", env, spawnPoint, position) {}
};
