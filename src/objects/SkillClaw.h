#pragma once
// Built by the object factory for CLAW (85).
#include "stage/LevelObject.h"

class SkillClaw : public LevelObject {
public:
    SkillClaw(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, float rotation)
        : LevelObject("SkillClaw", env, spawnPoint, position, kUnitScale, rotation) {}
};
