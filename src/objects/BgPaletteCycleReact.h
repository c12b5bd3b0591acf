#pragma once
// Built by the object factory for BG_PALETTE_CYCLE_REACT (216).
#include "stage/LevelObject.h"

class BgPaletteCycleReact : public LevelObject {
public:
    BgPaletteCycleReact(tqEnv* env, qzSpawnPoint* spawnPoint)
        : LevelObject("BgPaletteCycleReact", env, spawnPoint, qzVec3()) {}
};
