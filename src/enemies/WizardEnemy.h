#pragma once
// Built by the object factory for WIZARD_ENEMY (17).
#include "stage/LevelObject.h"

class WizardEnemy : public LevelObject {
public:
    WizardEnemy(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position)
        : LevelObject("WizardEnemy", env, spawnPoint, position) {}
};
