#pragma once
// Built by the object factory for ENCROACHER (119).
#include "stage/LevelObject.h"

class Encroacher : public LevelObject {
public:
    Encroacher(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position)
        : LevelObject("Encroacher", env, spawnPoint, position) {}
};
