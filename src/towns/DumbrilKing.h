#pragma once
// Built by the object factory for DUMBRIL_KING (177).
#include "stage/LevelObject.h"

class DumbrilKing : public LevelObject {
public:
    DumbrilKing(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position)
        : LevelObject("DumbrilKing", env, spawnPoint, position) {}
};
