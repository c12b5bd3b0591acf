#pragma once
// Built by the object factory for BURNER (99).
#include "stage/LevelObject.h"

class Burner : public LevelObject {
public:
    Burner(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, float rotation)
        : LevelObject("Burner", env, spawnPoint, position, kUnitScale, rotation) {}
};
