#pragma once
// Built by the object factory for CAMAUTOSCROLLER (105).
#include "framework/LevelObject.h"

class CamAutoScroller : public LevelObject {
public:
    CamAutoScroller(tqEnv* env, qzSpawnPoint* spawnPoint) : LevelObject("CamAutoScroller", env, spawnPoint, qzVec3()) {}
};
