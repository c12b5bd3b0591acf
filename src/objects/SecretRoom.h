#pragma once
// Built by the object factory for SECRET_ROOM (226).
#include "stage/LevelObject.h"

class SecretRoom : public LevelObject {
public:
    SecretRoom(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position)
        : LevelObject("SecretRoom", env, spawnPoint, position) {}
};
