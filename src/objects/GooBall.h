#pragma once
// Built by the object factory for GOO_BALL (63).
#include "objects/EndlessSpawnerLink.h"
#include "stage/LevelObject.h"

class GooBall : public LevelObject {
public:
    GooBall(tqEnv* env, const qzVec3& position) : LevelObject("GooBall", env, nullptr, position) {}

    EndlessSpawnerLink m_spawner;
};
