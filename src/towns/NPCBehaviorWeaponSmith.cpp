/*
 * Keeps the low byte of the slot's upgrades and reacts when it changes. The constructor runs the
 * same check once, so a slot with bits 0 to 2 already set starts with the shop shut.
 */
#include "towns/NPCBehaviorWeaponSmith.h"

#include "save/SaveData.h"

uint32_t NPCBehaviorWeaponSmith::StaticTypeId() { return QZ_COMPONENT_TYPE_ID(); }

NPCBehaviorWeaponSmith::NPCBehaviorWeaponSmith(NPC* npc, NPCTalkComponent* talk) : NPCShopKeeper(npc, talk) {
    Check(uint8_t(Slot().uPlayerUpgrades));
}

void NPCBehaviorWeaponSmith::Update(float) {
    const uint8_t upgrades = uint8_t(Slot().uPlayerUpgrades);
    if (upgrades != m_lastUpgrades) Check(upgrades);
}

void NPCBehaviorWeaponSmith::Check(uint8_t upgrades) {
    m_lastUpgrades = upgrades;
    if ((upgrades & 7u) != 7u) return;
    SetLine("NPC_tolvinSmith_complete_01");
    SetShopOpens(false);
}
