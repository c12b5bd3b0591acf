#pragma once
// Built by the object factory for SKULL_OBJECT (132).
#include <cstdint>

#include "stage/LevelObject.h"

class SkullObject : public LevelObject {
public:
    SkullObject(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, int32_t facingLeft, int32_t reserved0,
                int32_t reserved1)
        : LevelObject("SkullObject", env, spawnPoint, position),
          m_facingLeft(facingLeft),
          m_reserved0(reserved0),
          m_reserved1(reserved1) {}

    int32_t m_facingLeft;
    int32_t m_reserved0;
    int32_t m_reserved1;
};
