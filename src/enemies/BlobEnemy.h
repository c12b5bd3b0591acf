#pragma once
// Built by the object factory for BLOB_ENEMY (57).
#include "stage/LevelObject.h"

class BlobEnemy : public LevelObject {
public:
    BlobEnemy(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale)
        : LevelObject("BlobEnemy", env, spawnPoint, position, scale) {}
};
