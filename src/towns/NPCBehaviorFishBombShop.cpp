#include "towns/NPCBehaviorFishBombShop.h"

#include "heroes/PlagueBombManager.h"

uint32_t NPCBehaviorFishBombShop::StaticTypeId() { return QZ_COMPONENT_TYPE_ID(); }

// Owned before the visit: he talks of the swamp; bought during it: sold out.
NPCBehaviorFishBombShop::NPCBehaviorFishBombShop(NPC* npc, NPCTalkComponent* talk) : NPCShopKeeper(npc, talk) {
    if (!PlagueBombManager::HasPart(kPart, Slot())) return;
    SetLine("fishingMinion_grandmaSwamp_01");
    m_soldOut = 1;
}

void NPCBehaviorFishBombShop::Update(float) {
    if (m_soldOut || !PlagueBombManager::HasPart(kPart, Slot())) return;
    SetLine("fishingMinion_soldout_01");
    m_soldOut = 1;
}
