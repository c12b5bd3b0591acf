#pragma once
// Built by the object factory for CLIMB_GAME_NPC (293).
#include <cstdint>

#include "stage/LevelObject.h"

class ClimbGameNPC : public LevelObject {
public:
    ClimbGameNPC(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale, int32_t layerIndex)
        : LevelObject("ClimbGameNPC", env, spawnPoint, position, scale, 0.0f, layerIndex) {}
};
