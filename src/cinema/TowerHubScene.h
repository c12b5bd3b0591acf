#pragma once
// Built by the object factory for TOWER_HUB_SCENE (275).
#include "stage/LevelObject.h"

class TowerHubScene : public LevelObject {
public:
    TowerHubScene(tqEnv* env, qzSpawnPoint* spawnPoint) : LevelObject("TowerHubScene", env, spawnPoint, qzVec3()) {}
};
