#pragma once
// Built by the object factory for VOROZER_OSTREL_BOSS (124).
#include "stage/LevelObject.h"

class VorozerOstrelRivalBoss : public LevelObject {
public:
    VorozerOstrelRivalBoss(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position)
        : LevelObject("VorozerOstrelRivalBoss", env, spawnPoint, position) {}
};
