#pragma once
// Built by the object factory for WIND_ROOM (181).
#include "stage/LevelObject.h"

class WindRoom : public LevelObject {
public:
    WindRoom(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position)
        : LevelObject("WindRoom", env, spawnPoint, position) {}
};
