#pragma once
// Built by the object factory for CHAINMACE_OBJECT (252). Its ball is an angle bouncer; the ball tells the mace
// when it is gone.
#include "stage/LevelObject.h"

class AngleBouncer;

class ChainMace : public LevelObject {
public:
    ChainMace(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale)
        : LevelObject("ChainMace", env, spawnPoint, position, scale) {}

    // The ball is gone: the mace no longer carries it.
    void ReleaseBall() { m_pBall = nullptr; }

    AngleBouncer* m_pBall = nullptr;
};
