#pragma once
// Built by the object factory for MAGIC_SMALL (31), MAGIC_LARGE (32), SONG_SCROLL (72), TIME_CLOCK (102),
// PLAGUE_COIN_PICKUP (196), ARTIFACT_1 (207), VOROZER_SKULL_PICKUP (242), CARD_PICKUP (244), CARDPOTION_PICKUP (254),
// CROWN_COIN_PICKUP (270).
// The item drop. (Its sprite, body and what each item kind does come with the item table; until then it has
// no body and OnCollected takes nothing.)
#include <cstdint>

#include "objects/Pickup.h"

class Player;

class ItemPickup : public Pickup {
public:
    ItemPickup(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, int32_t itemId)
        : Pickup("ItemPickup", env, spawnPoint, position), m_itemId(itemId) {}

    bool OnCollected(Player*) override { return false; }

    int32_t m_itemId;

    // The states the player's scenes use: 20 held up over a player's head, 15 collected.
    static constexpr int32_t kStateCollected = kStateCollect;
    static constexpr int32_t kStatePresented = kStateHeld;
    void SetItemState(int32_t state) { RequestState(state); }
    // The alchemist hands its presented item a value of its own.
    void ReceiveArg(int32_t arg) { m_itemArg = arg; }
    // Run before a player collects it.
    virtual void PrepareCollect(Player* collector) { m_targetPlayer = collector; }
    // Whether this player may take it.
    virtual bool Accepts(const Player*) const { return GetState() != kStateCollect && !IsStateRequested(kStateCollect); }

    int32_t m_itemArg = 0;
};
