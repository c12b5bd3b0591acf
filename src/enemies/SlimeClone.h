#pragma once
// Built by the object factory for SLIME_CLONE (94), and dropped from above by scripted scenes. The scale's x sign
// is its facing; value0 non-zero marks a scripted drop.
#include <cstdint>

#include "stage/LevelObject.h"

class SlimeClone : public LevelObject {
public:
    SlimeClone(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale, int32_t value0)
        : LevelObject("SlimeClone", env, spawnPoint, position, scale), m_value0(value0) {}

    bool IsScriptedDrop() const { return m_value0 != 0; }

    int32_t m_value0;
};
