/*
 * Picks the greeting once, in the constructor, from the save's progress flags, and sets pause and
 * depth there too.
 */
#include "towns/NPCBehaviorDarkBarkeep.h"

#include "save/SaveData.h"
#include "towns/NPC.h"
#include "qzAnimComponent.h"

uint32_t NPCBehaviorDarkBarkeep::StaticTypeId() { return QZ_COMPONENT_TYPE_ID(); }

NPCBehaviorDarkBarkeep::NPCBehaviorDarkBarkeep(NPC* npc, NPCTalkComponent* talk) : NPCShopKeeper(npc, talk) {
    uint32_t cleared = 0;
    // Each pass clears the lowest set bit, so this counts bits 1 to 8: 0x0E gives 3, hence
    // "DarkJuiceMaid_02".
    for (uint32_t bits = Slot().uProgressFlags & 0x1FEu; bits; bits &= bits - 1) ++cleared;
    SetLine(cleared < 2 ? "DarkJuiceMaid_01" : cleared < 4 ? "DarkJuiceMaid_02" : cleared < 8 ? "DarkJuiceMaid_03"
                                                                                     : "DarkJuiceMaid_04");
    if (npc) {
        npc->m_pauseScale = kPauseScale;
        if (npc->m_sprite) npc->m_sprite->m_localOffset.z = kSpriteDepth;
    }
}
