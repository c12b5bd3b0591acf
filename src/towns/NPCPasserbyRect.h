#pragma once
// Built by the object factory for NPC_PASSERBY_RECT (143).
#include <cstdint>

#include "stage/LevelObject.h"

class NPCPasserbyRect : public LevelObject {
public:
    NPCPasserbyRect(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale)
        : LevelObject("NPCPasserbyRect", env, spawnPoint, position, scale) {}
    // Turns the passer-by spawning on (its walkers come with the towns).
    uint8_t m_enabled = 0;
};
