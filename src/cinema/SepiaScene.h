#pragma once
// Built by the object factory for SEPIA_SCENE (274).
#include "stage/LevelObject.h"

class SepiaScene : public LevelObject {
public:
    SepiaScene(tqEnv* env, qzSpawnPoint* spawnPoint) : LevelObject("SepiaScene", env, spawnPoint, qzVec3()) {}
};
