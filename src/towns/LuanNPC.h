#pragma once
// Built by the object factory for LUAN_NPC (288).
#include "stage/LevelObject.h"

class LuanNPC : public LevelObject {
public:
    LuanNPC(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position)
        : LevelObject("LuanNPC", env, spawnPoint, position) {}
};
