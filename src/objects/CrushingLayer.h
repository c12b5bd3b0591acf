#pragma once
// Built by the object factory for CRUSHINGLAYER (114).
#include "stage/LevelObject.h"

class CrushingLayer : public LevelObject {
public:
    CrushingLayer(tqEnv* env, qzSpawnPoint* spawnPoint) : LevelObject("CrushingLayer", env, spawnPoint, qzVec3()) {}
};
