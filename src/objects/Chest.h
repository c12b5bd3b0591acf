#pragma once
// Built by the object factory for CHEST (20).
#include <cstdint>

#include "stage/LevelObject.h"

class Player;

class Chest : public LevelObject {
public:
    Chest(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale, int32_t value0)
        : LevelObject("Chest", env, spawnPoint, position, scale), m_value0(value0) {}

    int32_t m_value0;

    // What a player opening the chest sees of it. (The chest's own opening and content objects come with the
    // stage objects; these keep the contract the player states use.)
    enum ContentKind : int32_t { kContentStored = 0, kContentTrap = 2, kContentHeldA = 4, kContentHeldB = 5 };
    // Switches the chest to its opening.
    void Open(Player* opener) {
        m_opened = 1;
        m_pOpener = opener;
    }
    // Gives the content to the player; only once.
    void HandOver(Player* player) {
        if (m_handedOver) return;
        m_handedOver = 1;
        m_pOpener = player;
    }
    // Something to present: content kinds 1, 3, 4 and 5, or kind 0 with a stored item.
    bool HasContent() const {
        return m_contentKind == 1 || m_contentKind == 3 || m_contentKind == kContentHeldA ||
               m_contentKind == kContentHeldB || (m_contentKind == kContentStored && m_storedItem != 0);
    }
    // A held item the player uses at once (kinds 4 and 5).
    bool HoldsItem() const { return m_contentKind == kContentHeldA || m_contentKind == kContentHeldB; }

    int32_t m_contentKind = kContentStored;
    int32_t m_storedItem = 0;
    uint8_t m_opened = 0;
    uint8_t m_handedOver = 0;
    Player* m_pOpener = nullptr;
};
