#pragma once
// Built by the object factory for MONEY_BAG (89).
#include <cstdint>

#include "framework/LevelObject.h"

class FlyingGem : public LevelObject {
public:
    FlyingGem(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, int32_t value0, int32_t value1,
              int32_t value2, int32_t value3)
        : LevelObject("FlyingGem", env, spawnPoint, position),
          m_value0(value0),
          m_value1(value1),
          m_value2(value2),
          m_value3(value3) {}

    int32_t m_value0;
    int32_t m_value1;
    int32_t m_value2;
    int32_t m_value3;
};
