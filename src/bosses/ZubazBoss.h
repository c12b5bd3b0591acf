#pragma once
// Built by the object factory for ZUBAZ_BOSS (153), and by SpawnWhipBoss for its cameo in the hub.
#include "stage/LevelObject.h"

class ZubazBoss;

// In the current stage, as a child of its root, never culled, with no spawn record. The zero vector places it
// at the level point "zubaz_bust_in". Null outside a stage.
ZubazBoss* SpawnWhipBoss(const qzVec3& position);

class ZubazBoss : public LevelObject {
public:
    ZubazBoss(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position)
        : LevelObject("ZubazBoss", env, spawnPoint, position) {}
};
