#pragma once
// Built by the object factory for BG_PROPELLER_SHIP (280).
#include <cstdint>

#include "stage/LevelObject.h"

class PropellerOstrelBoat : public LevelObject {
public:
    PropellerOstrelBoat(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, int32_t value0)
        : LevelObject("PropellerOstrelBoat", env, spawnPoint, position), m_value0(value0) {}

    int32_t m_value0;
};
