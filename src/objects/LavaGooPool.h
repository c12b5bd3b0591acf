#pragma once
// Built by the object factory for LAVA_GOO_POOL (61). Its hardening time is 0 while the pool is plain lava,
// -1 for a pool placed as goo (its "GOO" key), else the environment time at which it hardened.
#include "stage/LevelObject.h"
#include "qzSpawnPoint.h"

class LavaGooPool : public LevelObject {
public:
    static constexpr float kPlacedAsGoo = -1.0f;

    LavaGooPool(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position)
        : LevelObject("LavaGooPool", env, spawnPoint, position) {
        if (spawnPoint && spawnPoint->GetProperty("GOO")) m_hardenTime = kPlacedAsGoo;
    }

    bool IsPlainLava() const { return m_hardenTime == 0.0f; }

    float m_hardenTime = 0.0f;
};
