#pragma once
// Built by the object factory for LAVA_DROP (65), LAVAGOO_DROP (265).
#include <cstdint>

#include "stage/LevelObject.h"

class LavaDrop : public LevelObject {
public:
    LavaDrop(tqEnv* env, const qzVec3& position, int32_t variant)
        : LevelObject("LavaDrop", env, nullptr, position), m_variant(variant) {}

    int32_t m_variant;
};
