/*
 * Chooses the keeper's line: the constructor picks it from the met bit, and Update replaces the
 * introduction.
 */
#include "towns/NPCBehaviorArcanistShop.h"

#include "save/SaveData.h"
#include "towns/NPCTalkComponent.h"

uint32_t NPCBehaviorArcanistShop::StaticTypeId() { return QZ_COMPONENT_TYPE_ID(); }

NPCBehaviorArcanistShop::NPCBehaviorArcanistShop(NPC* npc, NPCTalkComponent* talk) : NPCShopKeeper(npc, talk) {
    SaveSlotRecord& slot = Slot();
    if (slot.uDialogueFlags & kMetBit) return;
    // Marked when the keeper is built, so leaving without talking still uses up the introduction.
    slot.uDialogueFlags |= kMetBit;
    m_introPending = 1;
    SetLine("banterArcanistIntro_01");
}

void NPCBehaviorArcanistShop::Update(float) {
    if (!m_introPending || !m_talk || !m_talk->m_talking) return;
    m_introPending = 0;
    SetLine("banterArcanist_01");
}
