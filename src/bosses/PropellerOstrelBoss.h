#pragma once
// Built by the object factory for PROPELLER_OSTREL_BOSS (49).
#include "stage/LevelObject.h"

class PropellerOstrelBoss : public LevelObject {
public:
    PropellerOstrelBoss(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position)
        : LevelObject("PropellerOstrelBoss", env, spawnPoint, position) {}
};
