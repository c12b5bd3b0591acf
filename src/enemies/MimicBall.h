#pragma once
// Built by the object factory for MIMIC_BALL (321).
#include "stage/LevelObject.h"

class MimicBall : public LevelObject {
public:
    MimicBall(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale)
        : LevelObject("MimicBall", env, spawnPoint, position, scale) {}
};
