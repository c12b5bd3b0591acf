#pragma once
// Built by the object factory for LAYER_MOTION (214).
#include "framework/LevelObject.h"

class LayerMotionEntity : public LevelObject {
public:
    LayerMotionEntity(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position)
        : LevelObject("LayerMotionEntity", env, spawnPoint, position) {}
};
