#pragma once
// Built by the object factory for MAGIC_SMALL (31), MAGIC_LARGE (32), SONG_SCROLL (72), TIME_CLOCK (102),
// PLAGUE_COIN_PICKUP (196), ARTIFACT_1 (207), VOROZER_SKULL_PICKUP (242), CARD_PICKUP (244), CARDPOTION_PICKUP (254),
// CROWN_COIN_PICKUP (270).
#include <cstdint>

#include "stage/LevelObject.h"

class Player;

class ItemPickup : public LevelObject {
public:
    ItemPickup(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, int32_t itemId)
        : LevelObject("ItemPickup", env, spawnPoint, position), m_itemId(itemId) {}

    int32_t m_itemId;
    qzVec3 m_launchVelocity;  // given by whoever throws it out (death drops)

    // The pickup's own states come with the stage objects; these keep the contract the player states use.
    static constexpr int32_t kStateCollected = 15;
    static constexpr int32_t kStatePresented = 20;  // held up over a player's head
    void SetItemState(int32_t state) { m_itemState = state; }
    // The alchemist hands its presented item a value of its own.
    void ReceiveArg(int32_t arg) { m_itemArg = arg; }
    // Run before a player collects it.
    virtual void PrepareCollect(Player* collector) { m_pCollector = collector; }
    // Whether this player may take it.
    virtual bool Accepts(const Player*) const { return m_itemState != kStateCollected; }
    void Collect(bool byPlayer) {
        m_itemState = kStateCollected;
        m_collectedByPlayer = byPlayer ? 1 : 0;
    }

    int32_t m_itemState = 0;
    int32_t m_itemArg = 0;
    uint8_t m_collectedByPlayer = 0;
    Player* m_pCollector = nullptr;
};
