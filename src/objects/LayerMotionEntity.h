#pragma once
// Built by the object factory for LAYER_MOTION (214).
#include "stage/LevelObject.h"

class LayerMotionEntity : public LevelObject {
public:
    LayerMotionEntity(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position)
        : LevelObject("LayerMotionEntity", env, spawnPoint, position) {}
};
