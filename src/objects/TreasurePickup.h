#pragma once
// Built by the object factory for DIAMOND_SMALL (11), DIAMOND_LARGE (12), TREASURE_PICKUP (137).
#include <cstdint>

#include "stage/LevelObject.h"

class TreasurePickup : public LevelObject {
public:
    TreasurePickup(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, int32_t treasureKind)
        : LevelObject("TreasurePickup", env, spawnPoint, position), m_treasureKind(treasureKind) {}

    int32_t m_treasureKind;
};
