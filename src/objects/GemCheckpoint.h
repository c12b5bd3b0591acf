#pragma once
// Built by the object factory for CHECKPOINT (25).
#include "objects/Checkpoint.h"

class GemCheckpoint : public Checkpoint {
public:
    GemCheckpoint(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position)
        : Checkpoint("GemCheckpoint", env, spawnPoint, position) {}
};
