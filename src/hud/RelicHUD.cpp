#include "hud/RelicHUD.h"

#include "save/SaveManager.h"
#include "save/SessionManager.h"

namespace {
// Challenge cost rules: byte 9, bits 3 to 5 of the challenge's name codes.
constexpr uint32_t kCodeRelicsFree = 8 * 9 + 3;
constexpr uint32_t kCodeRelicsHalf = 8 * 9 + 4;
constexpr uint32_t kCodeRelicsDouble = 8 * 9 + 5;

// The name code that makes the slot free; 0 for none.
uint32_t FreeCode(int32_t slot) {
    if (slot >= 1 && slot <= 10) return static_cast<uint32_t>(slot + 5);
    if (slot >= 13 && slot <= 22) return static_cast<uint32_t>(slot - 7);
    if (slot == 23) return 237;
    if (slot == 24) return 238;
    return 0;
}

bool IsCodeActive(uint32_t code) { return SessionManager::Exists() && SessionManager::Get()->IsNameCodeActive(code); }

bool AllBits(uint32_t mask, int32_t first, int32_t last) {
    for (int32_t bit = first; bit <= last; ++bit) {
        if (!(mask & (1u << bit))) return false;
    }
    return true;
}
}  // namespace

int16_t GetRelicSlot(int32_t itemType) {
    if (itemType >= 33 && itemType <= 45) return int16_t(itemType - 32);
    for (int32_t slot = 0; slot < kRelicSlotCount; ++slot) {
        if (kRelicSlots[slot].itemType == itemType) return int16_t(slot);
    }
    return 0;
}

int32_t GetChaliceItemType(int32_t slot) {
    if (slot != 11 && slot != 12) return 0;
    return int32_t(SaveManager::Get()->GetActiveRecord().rChaliceContents[slot - 11]) + 46;
}

bool AllRelicsOwned(uint32_t mask) { return AllBits(mask, 1, 12); }

bool AllCuriosOwned(uint32_t mask) { return AllBits(mask, 13, 23); }

bool AllCuriosUpgraded(uint32_t mask) {
    if (!AllCuriosOwned(mask)) return false;
    const SaveSlotRecord& record = SaveManager::Get()->GetActiveRecord();
    for (int32_t slot = 13; slot <= 23; ++slot) {
        if (GetRelicUpgradeLevel(record, slot) == 0) return false;
    }
    return true;
}

uint32_t GetRelicUpgradeLevel(const SaveSlotRecord& record, int32_t slot) {
    if (slot < 1 || slot >= kRelicSlotCount) return 0;
    return record.rSubWeaponUpgradeLevel[slot];
}

uint8_t GetRelicMagicCost(int32_t slot, bool applyModifiers) {
    uint8_t cost = 0;
    if (slot >= 0 && slot < kRelicSlotCount) cost = kRelicSlots[slot].magicCost;
    else if (slot == kRelicSlotNone) cost = 1;
    if (!applyModifiers) return cost;
    if (IsCodeActive(kCodeRelicsFree)) return 0;
    if (IsCodeActive(kCodeRelicsHalf)) {
        if (cost != 0) cost = cost / 2 > 0 ? uint8_t(cost / 2) : 1;
    } else if (IsCodeActive(kCodeRelicsDouble)) {
        cost = uint8_t(cost * 2);
    }
    const uint32_t code = FreeCode(slot);
    if (code && IsCodeActive(code)) return 0;
    return cost;
}
