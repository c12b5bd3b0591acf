#pragma once
// Built by the object factory for SOUND_PARAM_SET (188).
#include "stage/LevelObject.h"

class SoundParamSet : public LevelObject {
public:
    SoundParamSet(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position)
        : LevelObject("SoundParamSet", env, spawnPoint, position) {}
};
