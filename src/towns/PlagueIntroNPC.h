#pragma once
// Built by the object factory for PLAGUE_INTRO (215).
#include "framework/LevelObject.h"

class PlagueIntroNPC : public LevelObject {
public:
    PlagueIntroNPC(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position)
        : LevelObject("PlagueIntroNPC", env, spawnPoint, position) {}
};
