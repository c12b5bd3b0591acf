#pragma once
// Built by the object factory for TOWER_HUB_MISSY_UPGRADES (306).
#include "framework/LevelObject.h"

class TowerHubMissyUpgrades : public LevelObject {
public:
    TowerHubMissyUpgrades(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position)
        : LevelObject("TowerHubMissyUpgrades", env, spawnPoint, position) {}
};
