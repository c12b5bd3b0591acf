#pragma once
// Built by the object factory for SHADOW_KID (248).
#include "stage/LevelObject.h"

class ShadowKid : public LevelObject {
public:
    ShadowKid(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale)
        : LevelObject("ShadowKid", env, spawnPoint, position, scale) {}
};
