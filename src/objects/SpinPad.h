#pragma once
// Built by the object factory for SPIN_PAD (269).
#include "stage/LevelObject.h"

class SpinPad : public LevelObject {
public:
    SpinPad(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position)
        : LevelObject("SpinPad", env, spawnPoint, position) {}
};
