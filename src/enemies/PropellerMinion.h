#pragma once
// Built by the object factory for PROPELLER_MINION (45).
#include "stage/LevelObject.h"

class PropellerMinion : public LevelObject {
public:
    PropellerMinion(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale)
        : LevelObject("PropellerMinion", env, spawnPoint, position, scale) {}
};
