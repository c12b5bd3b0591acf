#pragma once
// What the town's shop keepers share: their character, its talk, and the words they use on it (the next line,
// whether the shop opens on a talk, leaving the town for a challenge that has no place for them).
#include <cstdint>

#include "qzObject.h"

class NPC;
class NPCTalkComponent;
struct SaveSlotRecord;

class NPCShopKeeper : public qzComponent {
public:
    NPC* m_npc;
    NPCTalkComponent* m_talk;

protected:
    NPCShopKeeper(NPC* npc, NPCTalkComponent* talk) : m_npc(npc), m_talk(talk) {}
    // The next talk starts this line, looked up behind the hero's prefix.
    void SetLine(const char* key);
    void SetShopOpens(bool opens);
    // A running challenge's modifier removes the keeper: true when it is gone.
    bool HideFor(uint32_t nameCode);
    static SaveSlotRecord& Slot();
};
