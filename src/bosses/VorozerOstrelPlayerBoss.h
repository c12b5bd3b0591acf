#pragma once
// Built by the object factory for VOROZER_OSTREL_BOSS (124).
#include "stage/LevelObject.h"

class VorozerOstrelPlayerBoss : public LevelObject {
public:
    VorozerOstrelPlayerBoss(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position)
        : LevelObject("VorozerOstrelPlayerBoss", env, spawnPoint, position) {}
};
