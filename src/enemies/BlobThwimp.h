#pragma once
// Built by the object factory for BLOB_THWIMP (240).
#include "stage/LevelObject.h"

class BlobThwimp : public LevelObject {
public:
    BlobThwimp(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale, float rotation)
        : LevelObject("BlobThwimp", env, spawnPoint, position, scale, rotation) {}
};
