#pragma once
// Built by the object factory for BOLT_INTRO_LIGHTNING (311).
#include "stage/LevelObject.h"

class BoltIntroLightning : public LevelObject {
public:
    BoltIntroLightning(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position)
        : LevelObject("BoltIntroLightning", env, spawnPoint, position) {}
};
