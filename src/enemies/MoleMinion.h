#pragma once
// Built by the object factory for MOLE_MINION (75).
#include "stage/LevelObject.h"

class MoleMinion : public LevelObject {
public:
    MoleMinion(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale)
        : LevelObject("MoleMinion", env, spawnPoint, position, scale) {}
};
