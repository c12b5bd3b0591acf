#pragma once
// Built by the object factory for JOUSTER (35).
#include "stage/LevelObject.h"

class Jouster : public LevelObject {
public:
    Jouster(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale)
        : LevelObject("Jouster", env, spawnPoint, position, scale) {}
};
