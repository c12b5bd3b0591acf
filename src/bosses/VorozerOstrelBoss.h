#pragma once
// Built by the object factory for VOROZER_OSTREL_BOSS (124).
#include "stage/LevelObject.h"

class VorozerOstrelBoss : public LevelObject {
public:
    VorozerOstrelBoss(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position)
        : LevelObject("VorozerOstrelBoss", env, spawnPoint, position) {}
};

// Every lightning area of the stage strikes (on) or calms (off), unless it already does.
void SetLightningStorm(bool on);
