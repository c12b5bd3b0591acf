#pragma once
// Built by the object factory for MAGIC_SMALL (31), MAGIC_LARGE (32), SONG_SCROLL (72), TIME_CLOCK (102),
// PLAGUE_COIN_PICKUP (196), ARTIFACT_1 (207), VOROZER_SKULL_PICKUP (242), CARD_PICKUP (244), CARDPOTION_PICKUP (254),
// CROWN_COIN_PICKUP (270).
#include <cstdint>

#include "framework/LevelObject.h"

class ItemPickup : public LevelObject {
public:
    ItemPickup(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, int32_t itemId)
        : LevelObject("ItemPickup", env, spawnPoint, position), m_itemId(itemId) {}

    int32_t m_itemId;
    qzVec3 m_launchVelocity;  // given by whoever throws it out (death drops)
};
