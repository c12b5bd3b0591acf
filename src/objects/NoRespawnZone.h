#pragma once
// Built by the object factory for NO_RESPAWN_ZONE (319).
#include "stage/LevelObject.h"

class NoRespawnZone : public LevelObject {
public:
    NoRespawnZone(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale)
        : LevelObject("NoRespawnZone", env, spawnPoint, position, scale) {}
};
