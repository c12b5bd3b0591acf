#pragma once
// Built by the object factory for HOVER_MEANIE (48).
#include "stage/LevelObject.h"

class HoverMeanie : public LevelObject {
public:
    HoverMeanie(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale)
        : LevelObject("HoverMeanie", env, spawnPoint, position, scale) {}
};
