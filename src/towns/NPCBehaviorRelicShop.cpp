/*
 * Chooses the seller's line, and whether the shop opens, from what the player owns and what
 * progress has unlocked. The constructor does this once and Update repeats it when the owned value
 * changes while the shop is closed. Owned gives a count for one player type and a bit mask for the
 * others, so the value serves only to notice a change.
 */
#include "towns/NPCBehaviorRelicShop.h"

#include "heroes/PlagueBombManager.h"
#include "hud/RelicHUD.h"
#include "hud/ShopMenu.h"
#include "hud/ShopStock.h"
#include "save/SaveData.h"
#include "save/SessionManager.h"
#include "towns/NPCTalkComponent.h"

namespace {
// A mask of 0 passes for any value; 0b011 needs both bits, so 0b001 fails.
bool AllSet(uint32_t value, uint32_t mask) { return (value & mask) == mask; }
}  // namespace

uint32_t NPCBehaviorRelicShop::StaticTypeId() { return QZ_COMPONENT_TYPE_ID(); }

NPCBehaviorRelicShop::NPCBehaviorRelicShop(NPC* npc, NPCTalkComponent* talk) : NPCShopKeeper(npc, talk) {
    m_lastOwned = Owned();
    ChooseDialogue();
    HideFor(kHiddenCode);
}

uint32_t NPCBehaviorRelicShop::Owned() {
    const SaveSlotRecord& slot = Slot();
    return slot.uPlayerType == 1 ? PlagueBombManager::CountOwnedParts() : slot.uSubWeaponCollected;
}

void NPCBehaviorRelicShop::Update(float) {
    // A purchase made with the shop open is picked up on the first update after it closes.
    if (!m_talk || !m_talk->m_shop || m_talk->m_shopOpen) return;
    const uint32_t owned = Owned();
    if (owned == m_lastOwned) return;
    m_lastOwned = owned;
    ChooseDialogue();
}

void NPCBehaviorRelicShop::ChooseDialogue() {
    const SaveSlotRecord& slot = Slot();
    uint32_t count = 0;
    bool stock = false;
    const char* complete = "NPC_relicGuy_complete_01";
    const char* out = "NPC_relicGuy_out_01";
    uint32_t all = 10;
    if (slot.uPlayerType == 1) {
        // With this code on, a missing part counts as stock whatever the progress flags say.
        const bool anyRelic = SessionManager::IsNameCodeOn(kAnyRelicCode);
        for (const AlchemistRelicRow& row : kAlchemistRelics) {
            if (PlagueBombManager::HasPart(row.item, slot)) ++count;
            else if (anyRelic || AllSet(slot.uProgressFlags, row.progressMask)) stock = true;
        }
        // The potion-bag upgrade is sold here too until it is bought: the line stays as the talk chose it.
        if (slot.uMealsToServe == 0) return;
        all = 8;
    } else {
        const bool reaper = slot.uPlayerType == 2;
        const uint32_t first = reaper ? 13 : 0, last = reaper ? 24 : 10;
        // Each slot is a bit of the owned mask. A missing one counts as stock only if it has a
        // price and its progress flags are all set. The reaper's slots, 13 to 24, make the twelve
        // needed below.
        for (uint32_t r = first; r <= last; ++r) {
            if (slot.uSubWeaponCollected & (1u << r)) ++count;
            else if (kRelicSlots[r].price != 0 && AllSet(slot.uProgressFlags, kRelicSlots[r].flags)) stock = true;
        }
        if (reaper) {
            complete = "curioShop_complete_01";
            out = "curioShop_out_01";
            all = 12;
        }
    }
    // Owning enough is tested before stock, so a full collection gets the complete line even with
    // nothing left to sell. If neither case holds, the line and the shop stay as they were.
    if (count >= all) {
        SetLine(complete);
        SetShopOpens(false);
    } else if (!stock) {
        SetLine(out);
        SetShopOpens(false);
    }
}
