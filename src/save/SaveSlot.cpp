/*
 * Turns name code numbers into changes on a slot record that the caller owns. ApplyNameCode sends
 * a bundle through ApplyNameCodes, which calls it again for each member, and hands other codes to
 * ApplyOwnEffect, where a code without a branch changes nothing. On a reaper's slot
 * ConvertReaperRelics follows every code, members included, and moves the shared relic bits to the
 * reaper's own. Some effects add to a value instead of setting it, so applying a code twice can
 * raise the health and magic upgrades twice.
 */
#include "save/SaveSlot.h"

#include "save/NameCode.h"
#include "save/SaveData.h"
#include "heroes/PlagueBombManager.h"

namespace {
enum : uint32_t { kType_Armoured = 0, kType_Alchemist = 1, kType_Reaper = 2 };

constexpr uint32_t kDialogueStoryBit = 0x80000;  // uDialogueFlags
constexpr uint32_t kStoryComplete = 0x800000;        // uProgressFlags

// Bomb parts granted with relic codes 6 to 15 (0: code 12 grants none).
constexpr uint32_t kRelicCodeParts[10] = {94, 91, 97, 96, 90, 93, 0, 98, 92, 95};
// Each entry starts at bit 1 and reaches one bit further than the last: code 19 gives bit 1 alone,
// code 26 bits 1 to 8.
constexpr uint32_t kRelicRangeBits[8] = {0x2, 0x6, 0xe, 0x1e, 0x3e, 0x7e, 0xfe, 0x1fe};  // codes 19 to 26
// Story progress of codes 27 to 38.
constexpr uint32_t kStoryBits[12] = {0x1, 0x800002, 0x80, 0x10, 0x8, 0x20, 0x40, 0x100, 0x4, 0x200, 0x400, 0x800};
constexpr uint32_t kMoney[5] = {1000, 5000, 10000, 50000, 99999};  // codes 82 to 86
constexpr uint32_t kUpgrades[4] = {1, 2, 4, 7};                    // codes 45 to 48
// The reaper turns relics 1 to 10 into its own, bit k into bit k + 12, in this order.
constexpr uint32_t kReaperRelicOrder[10] = {8, 7, 6, 5, 4, 3, 2, 1, 9, 10};
constexpr uint32_t kReaperRelicShift = 12;

uint32_t PopCount(uint32_t value) { return static_cast<uint32_t>(__builtin_popcount(value)); }

// The id must lie within 27 to 38, since code - 27 indexes kStoryBits. Code 30 gives the reaper
// 0x10 alone, while other heroes collect 0x10, 0x80, 0x800002 and 0x1, together 0x800093.
void ApplyStoryCode(SaveSlotRecord& slot, uint32_t id) {
    const uint32_t type = slot.uPlayerType;
    // Other heroes also gain the story of every code below, down to 27.
    const uint32_t lowest = type == kType_Reaper ? id : 27;
    for (uint32_t code = id; code >= lowest; --code) {
        slot.uProgressFlags |= kStoryBits[code - 27];
        // The two extra effects hang on codes the loop passes, so an alchemist's code 36 triggers
        // both, code 30 only the first.
        if (type != kType_Alchemist) continue;
        if (code == 29) slot.uDialogueFlags &= ~kDialogueStoryBit;
        if (code == 35) slot.uMapEncounterFlags |= 0x80;
    }
}

// Shared by codes 40 and 43; only 43 also marks the game as completed once. A hero type without a
// case gets just the armour mask and the relics at the end.
void ApplyCompletion(SaveSlotRecord& slot, uint32_t id) {
    if (id == 43) slot.uGameCompleteCount = 1;
    slot.uArmorCollected = 0xff;
    switch (slot.uPlayerType) {
        case kType_Armoured:
            slot.uPlayerUpgrades = 7;
            slot.uPlayerMagicUpgrade = 7;
            // This adds to the health upgrade, where the other two heroes have theirs set to a
            // fixed value.
            slot.uPlayerHealthUpgrade += 5;
            slot.uMealTicketCollected |= 0x1f;
            slot.uMealTicketTurnedIn |= 0x1f;
            break;
        case kType_Alchemist:
            // Replaces the full mask set above, leaving out bit 5.
            slot.uArmorCollected = 0xdf;
            slot.uPlayerMagicUpgrade = 2;
            slot.uPlayerHealthUpgrade = 3;
            slot.uMealsToServe = 1;
            PlagueBombManager::GrantAllParts(slot);
            break;
        case kType_Reaper:
            // Bits 23 and 24, the same numbers that index the upgrade levels below.
            slot.uSubWeaponCollected |= 0x800000 | 0x1000000;
            slot.uPlayerMagicUpgrade = 3;
            slot.uPlayerHealthUpgrade = 6;
            slot.rSubWeaponUpgradeLevel[23] = 1;
            slot.rSubWeaponUpgradeLevel[24] = 1;
            slot.uDialogueFlags |= 0xb01000;
            slot.uDonation = 0xffffffffu;
            slot.uMealTicketCollected = 0xffffffffu;
            break;
        default:
            break;
    }
    // The reaper's share of these, bits 1 to 10, is moved by ConvertReaperRelics once the code has
    // been applied; the alchemist goes without bit 12.
    slot.uSubWeaponCollected |= slot.uPlayerType == kType_Alchemist ? 0xfff : 0x1fff;
}

// The effect of one code that is no bundle.
void ApplyOwnEffect(SaveSlotRecord& slot, uint32_t id) {
    const uint32_t type = slot.uPlayerType;
    if (id >= 1 && id <= 4) {
        slot.uArmorCollected |= 1u << id;
        // The worn armour is numbered one above its collected bit: code 3 sets bit 3 and wears
        // armour 4.
        slot.uPlayerArmor = id + 1;
    } else if (id == 5) {
        if (type != kType_Alchemist) {
            slot.uArmorCollected |= 0x20;
            slot.uPlayerArmor = 6;
        }
    } else if (id >= 6 && id <= 15) {
        // Code 6 sets bit 1 and code 15 bit 10. Code 12 sets bit 7 but has part 0, so no part is
        // granted.
        slot.uSubWeaponCollected |= 1u << (id - 5);
        if (const uint32_t part = kRelicCodeParts[id - 6]) PlagueBombManager::GrantPart(part, slot);
    } else if (id >= 16 && id <= 18) {
        slot.uSubWeaponCollected |= id == 16 ? 0x10 : id == 17 ? 0x20 : 0x400;
    } else if (id >= 19 && id <= 26) {
        slot.uSubWeaponCollected |= kRelicRangeBits[id - 19];
    } else if (id >= 27 && id <= 38) {
        ApplyStoryCode(slot, id);
    } else if (id == 39) {
        SaveSlot::MarkGhostRoomsCleared(slot);
    } else if (id == 40 || id == 43) {
        ApplyCompletion(slot, id);
    } else if (id == 41) {
        slot.uArmorCollected = 0xff;
        if (type == kType_Alchemist) {
            slot.uSubWeaponCollected |= 0x800;
            slot.uArmorCollected = 0xdf;
        }
    } else if (id == 42) {
        slot.uGameCompleteCount = 1;
    } else if (id == 44) {
        // Sets the lowest 46 bits, 0 to 45. The one must be 64 bits wide, as a shift by 46 is
        // undefined on a 32-bit value.
        slot.uSongScrollsCollected |= (uint64_t(1) << 46) - 1;
    } else if (id >= 45 && id <= 48) {
        slot.uPlayerUpgrades = kUpgrades[id - 45];
    } else if (id >= 49 && id <= 51) {
        slot.uSubWeaponCollected |= id == 49 ? 0x800 : id == 50 ? 0x1800 : 0x200;
    } else if (id >= 52 && id <= 57) {
        // Code 54 means three hearts: the health upgrade rises by 3 and ticket bits 0 to 2 (mask
        // 7) count as both collected and turned in.
        const uint32_t hearts = id - 51;
        slot.uPlayerHealthUpgrade += hearts;
        slot.uMealTicketCollected |= (1u << hearts) - 1;
        slot.uMealTicketTurnedIn |= (1u << hearts) - 1;
    } else if (id >= 58 && id <= 64) {
        slot.uPlayerMagicUpgrade += id - 57;
    } else if (id >= 82 && id <= 86) {
        slot.uPlayerMoney = kMoney[id - 82];
    } else if (id == 95) {
        if (type == kType_Reaper) {
            slot.uProgressFlags |= kStoryComplete;
            slot.uDialogueFlags |= 0x86000;
        }
    } else if (id == 193) {
        if (type == kType_Alchemist) slot.uDialogueFlags &= ~kDialogueStoryBit;
        slot.uProgressFlags |= kStoryComplete;
    } else if (id == 194) {
        if (type == kType_Reaper) slot.uDialogueFlags |= 0x2000;
        else slot.uMapEncounterFlags |= 0x400;
    } else if (id == 195) {
        if (type == kType_Reaper) slot.uDialogueFlags |= 0x4000;
        else slot.uMapEncounterFlags |= 0x100;
    } else if (id == 196) {
        slot.uMapEncounterFlags |= 0x200;
    } else if (id == 230) {
        if (type == kType_Alchemist) {
            slot.uArmorCollected |= 0x20;
            slot.uPlayerArmor = 6;
            slot.uSubWeaponCollected |= 0x1800;
            slot.uDialogueFlags |= 0x10000000;
        }
    } else if (id == 231) {
        if (type == kType_Alchemist) PlagueBombManager::GrantAllParts(slot);
    } else if (id == 236) {
        if (type == kType_Reaper) {
            slot.uArmorCollected |= 0x40;
            slot.uPlayerArmor = 7;
        }
    } else if (id == 241) {
        if (type == kType_Reaper) slot.uDialogueFlags |= 0x70;
    }
}

// Runs after the code's own effect, because it works on the relic bits and story flags that effect
// has just set. The target bits 13 to 22 never meet the source bits 1 to 10, so another pass, as
// after a bundle, finds nothing left to move.
void ConvertReaperRelics(SaveSlotRecord& slot, int32_t id) {
    for (uint32_t relic : kReaperRelicOrder) {
        if (!(slot.uSubWeaponCollected & (1u << relic))) continue;
        slot.uSubWeaponCollected &= ~(1u << relic);
        slot.uSubWeaponCollected |= 1u << (relic + kReaperRelicShift);
        // A relic that is moved starts at level 1 in its new place.
        slot.rSubWeaponUpgradeLevel[relic + kReaperRelicShift] = 1;
    }
    if (id == 237) {
        slot.uSubWeaponCollected |= 0x800000;
        slot.rSubWeaponUpgradeLevel[23] = 1;
    } else if (id == 238) {
        slot.uSubWeaponCollected |= 0x1000000;
        slot.rSubWeaponUpgradeLevel[24] = 1;
    }
    if (id < 27 || id > 38) return;
    slot.uProgressFlags |= kStoryComplete;
    // Counts bits 1 to 8 of the story flags. The thresholds build on each other: six stages set
    // 0x10, 0x20 and 0x2000, and eight set all five flags.
    const uint32_t stages = PopCount(slot.uProgressFlags & 0x1fe);
    if (stages >= 3) slot.uDialogueFlags |= 0x10;
    if (stages >= 6) slot.uDialogueFlags |= 0x20;
    if (stages >= 8) slot.uDialogueFlags |= 0x40;
    if (stages >= 7) slot.uDialogueFlags |= 0x4000;
    if (stages >= 4) slot.uDialogueFlags |= 0x2000;
    // The mask covers ten bits, 1 to 9 and 11, of which any nine are enough.
    if (PopCount(slot.uProgressFlags & 0xbfe) >= 9) slot.uDialogueFlags |= kDialogueStoryBit;
}
}  // namespace

void SaveSlot::ApplyNameCode(SaveSlotRecord& slot, int32_t n) {
    if (n < 0 || n >= NameCode::kCount) return;
    if (n >= NameCode::kFirstBundle) {
        const NameCode::Members members = NameCode::GetMembers(n);
        ApplyNameCodes(slot, members.count, members.ids);
    } else {
        ApplyOwnEffect(slot, static_cast<uint32_t>(n));
    }
    // Bundle members have been converted one by one already; this pass still matters for a single
    // code.
    if (slot.uPlayerType == kType_Reaper) ConvertReaperRelics(slot, n);
}

void SaveSlot::ApplyNameCodes(SaveSlotRecord& slot, uint32_t count, const int32_t* ids) {
    for (uint32_t i = 0; i < count; ++i) ApplyNameCode(slot, ids[i]);
}

void SaveSlot::MarkGhostRoomsCleared(SaveSlotRecord& slot) {
    slot.uProgressFlags |= 0x400000;
    // Nine rooms for the alchemist, five for the other heroes, one bit each.
    slot.uGhostRoomsCleared |= slot.uPlayerType == kType_Alchemist ? 0x1ff : 0x1f;
    slot.uDialogueFlags |= 0x800;
}
