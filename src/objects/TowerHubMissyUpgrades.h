#pragma once
// Built by the object factory for TOWER_HUB_MISSY_UPGRADES (306).
#include "stage/LevelObject.h"

class TowerHubMissyUpgrades : public LevelObject {
public:
    TowerHubMissyUpgrades(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position)
        : LevelObject("TowerHubMissyUpgrades", env, spawnPoint, position) {}
};
