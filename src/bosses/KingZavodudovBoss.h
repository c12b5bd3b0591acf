#pragma once
// Built by the object factory for KING_ZAVODUDOV_BOSS (287).
#include "stage/LevelObject.h"

class KingZavodudovBoss : public LevelObject {
public:
    KingZavodudovBoss(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position)
        : LevelObject("KingZavodudovBoss", env, spawnPoint, position) {}
};
