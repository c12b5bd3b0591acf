/*
 * Keeps a shop keeper's line and shop in step with two save values, the magic upgrade count and
 * the collected relics. The constructor sets the starting case and Update reacts to changes while
 * the keeper stands there.
 */
#include "towns/NPCBehaviorMagicShop.h"

#include "save/SaveData.h"
#include "towns/NPCTalkComponent.h"

namespace {
constexpr const char* kCompleteLine = "NPC_magicGuy_complete_01";
constexpr const char* kNoRelicLine = "NPC_magicGuy_01";
}  // namespace

uint32_t NPCBehaviorMagicShop::StaticTypeId() { return QZ_COMPONENT_TYPE_ID(); }

NPCBehaviorMagicShop::NPCBehaviorMagicShop(NPC* npc, NPCTalkComponent* talk) : NPCShopKeeper(npc, talk) {
    const SaveSlotRecord& slot = Slot();
    m_lastUpgrades = uint8_t(slot.uPlayerMagicUpgrade);
    if (HideFor(kHiddenCode)) return;
    // The count is compared with 6, so the seventh upgrade is the one that closes the shop.
    if (m_lastUpgrades > kLastUpgrade) {
        m_gated = 1;
        SetLine(kCompleteLine);
        SetShopOpens(false);
    } else if (slot.uSubWeaponCollected != 0) {
        m_gated = 0;
    } else {
        m_gated = 1;
        SetLine(kNoRelicLine);
        SetShopOpens(false);
    }
}

void NPCBehaviorMagicShop::Update(float) {
    // Once the closing count has been stored below, later updates end here.
    if (m_lastUpgrades > kLastUpgrade) return;
    const SaveSlotRecord& slot = Slot();
    const uint8_t upgrades = uint8_t(slot.uPlayerMagicUpgrade);
    if (upgrades != m_lastUpgrades) {
        if (upgrades > kLastUpgrade) {
            SetLine(kCompleteLine);
            SetShopOpens(false);
        }
        m_lastUpgrades = upgrades;
    } else if (m_gated && slot.uSubWeaponCollected != 0) {
        m_gated = 0;
        // The null key drops the no-relic line set in the constructor.
        if (m_talk) m_talk->SetOverrideKey(nullptr, 1);
        SetShopOpens(true);
    }
}
