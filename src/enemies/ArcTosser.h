#pragma once
// Built by the object factory for ARC_TOSSER (91).
#include "stage/LevelObject.h"

class ArcTosser : public LevelObject {
public:
    ArcTosser(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale)
        : LevelObject("ArcTosser", env, spawnPoint, position, scale) {}
};
