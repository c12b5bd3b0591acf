#pragma once
// Built by the object factory for KING_OSTREL_BOSS (28).
#include "stage/LevelObject.h"

class KingOstrelBoss : public LevelObject {
public:
    KingOstrelBoss(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position)
        : LevelObject("KingOstrelBoss", env, spawnPoint, position) {}
};
