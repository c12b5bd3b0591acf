#pragma once
// Built by the object factory for MIRROR_NPC (243).
#include <cstdint>

#include "stage/LevelObject.h"

class MirrorAcolyteNPC : public LevelObject {
public:
    MirrorAcolyteNPC(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale,
                     int32_t layerIndex)
        : LevelObject("MirrorAcolyteNPC", env, spawnPoint, position, scale, 0.0f, layerIndex) {}
};
