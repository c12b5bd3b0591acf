/*
 * Carries a keeper's requests over to its talk component and its character, doing nothing where
 * that pointer is null.
 */
#include "towns/NPCShopKeeper.h"

#include "save/SaveManager.h"
#include "save/SessionManager.h"
#include "towns/NPC.h"
#include "towns/NPCTalkComponent.h"

void NPCShopKeeper::SetLine(const char* key) {
    if (m_talk) m_talk->SetOverrideKey(key, 1);
}

void NPCShopKeeper::SetShopOpens(bool opens) {
    if (m_talk) m_talk->m_shopOnTalk = opens ? 1 : 0;
}

bool NPCShopKeeper::HideFor(uint32_t nameCode) {
    if (!SessionManager::IsNameCodeOn(nameCode)) return false;
    // The result is true even when there is no character to mark.
    if (m_npc) m_npc->MarkDead();
    return true;
}

SaveSlotRecord& NPCShopKeeper::Slot() { return SaveManager::Get()->GetActiveRecord(); }
