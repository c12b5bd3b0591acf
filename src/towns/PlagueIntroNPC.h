#pragma once
// Built by the object factory for PLAGUE_INTRO (215).
#include "stage/LevelObject.h"

class PlagueIntroNPC : public LevelObject {
public:
    PlagueIntroNPC(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position)
        : LevelObject("PlagueIntroNPC", env, spawnPoint, position) {}
};
