/*
 * Checks what SaveSlot::ApplyNameCode does to a slot record, without files or the save manager.
 * Each case starts from a fresh record of a given player type, applies one code and compares
 * fields, most of them bit masks. The same code can give different results by type, and type 2 in
 * particular turns story and relic codes into its own flags.
 */
#include "save/SaveSlot.h"

#include <gtest/gtest.h>

#include "save/SaveData.h"

namespace {
SaveSlotRecord SlotOfType(uint32_t type) {
    SaveSlotRecord slot;
    slot.uPlayerType = type;
    return slot;
}
}  // namespace

TEST(SaveSlotTest, StoryCodesGiveTheStoryBelowThemExceptToTheReaper) {
    SaveSlotRecord armoured = SlotOfType(0);
    SaveSlot::ApplyNameCode(armoured, 30);
    EXPECT_EQ(armoured.uProgressFlags, 0x10u | 0x80u | 0x800002u | 0x1u);

    SaveSlotRecord alchemist = SlotOfType(1);
    // Set beforehand so that its clearing shows. A fresh record could not prove that code 35 also
    // runs code 29.
    alchemist.uDialogueFlags = 0x80000;
    SaveSlot::ApplyNameCode(alchemist, 35);
    EXPECT_EQ(alchemist.uDialogueFlags & 0x80000u, 0u) << "code 29 on the way down";
    EXPECT_EQ(alchemist.uMapEncounterFlags, 0x80u);

    SaveSlotRecord reaper = SlotOfType(2);
    SaveSlot::ApplyNameCode(reaper, 30);
    EXPECT_EQ(reaper.uProgressFlags, 0x10u | 0x800000u) << "its own bit, then the story-complete bit";
    EXPECT_EQ(reaper.uDialogueFlags, 0u) << "one stage counted";

    SaveSlotRecord reaperFar = SlotOfType(2);
    // Seven stage bits are already set, and code 34 adds 0x100 as the eighth. The dialogue flags
    // depend on that count: one stage gave none above, eight give all five.
    reaperFar.uProgressFlags = 0x2 | 0x4 | 0x8 | 0x10 | 0x20 | 0x40 | 0x80;
    SaveSlot::ApplyNameCode(reaperFar, 34);  // 0x100: eight stages
    EXPECT_EQ(reaperFar.uDialogueFlags, 0x10u | 0x20u | 0x40u | 0x4000u | 0x2000u);
}

TEST(SaveSlotTest, ReaperTurnsRelicsIntoItsOwn) {
    SaveSlotRecord reaper = SlotOfType(2);
    SaveSlot::ApplyNameCode(reaper, 6);
    // Code 6 gives type 0 bit 1 and the reaper bit 13, twelve places higher. The upgrade level is
    // stored under the same index, 13.
    EXPECT_EQ(reaper.uSubWeaponCollected, 0x2000u);
    EXPECT_EQ(reaper.rSubWeaponUpgradeLevel[13], 1u);

    SaveSlotRecord range = SlotOfType(2);
    SaveSlot::ApplyNameCode(range, 26);  // relics 1 to 8
    // Relics 1 to 8 become bits 13 to 20, which together make 0x1fe000.
    EXPECT_EQ(range.uSubWeaponCollected, 0x1fe000u);
    EXPECT_EQ(range.rSubWeaponUpgradeLevel[20], 1u);

    SaveSlotRecord armoured = SlotOfType(0);
    SaveSlot::ApplyNameCode(armoured, 6);
    EXPECT_EQ(armoured.uSubWeaponCollected, 0x2u);

    SaveSlotRecord ownRelic = SlotOfType(2);
    SaveSlot::ApplyNameCode(ownRelic, 265);  // bundles 237 and 239
    EXPECT_EQ(ownRelic.uSubWeaponCollected, 0x800000u);
    EXPECT_EQ(ownRelic.rSubWeaponUpgradeLevel[23], 1u);
}

TEST(SaveSlotTest, CodesGrantItemsUpgradesAndMoney) {
    const struct {
        int32_t code;
        uint32_t type;
        // A pointer to member lets one table check different fields. It fits only uint32_t ones,
        // so the wider scroll mask is tested separately at the end.
        uint32_t SaveSlotRecord::*field;
        uint32_t expected;
    } cases[] = {
        {3, 0, &SaveSlotRecord::uArmorCollected, 0x1u | 0x8u},
        {3, 0, &SaveSlotRecord::uPlayerArmor, 4},
        {5, 1, &SaveSlotRecord::uPlayerArmor, 1},
        {17, 0, &SaveSlotRecord::uSubWeaponCollected, 0x20},
        {40, 0, &SaveSlotRecord::uSubWeaponCollected, 0x1fff},
        {40, 1, &SaveSlotRecord::uSubWeaponCollected, 0xfff},
        {40, 1, &SaveSlotRecord::uArmorCollected, 0xdf},
        {40, 0, &SaveSlotRecord::uPlayerHealthUpgrade, 5},
        {43, 0, &SaveSlotRecord::uGameCompleteCount, 1},
        {41, 1, &SaveSlotRecord::uSubWeaponCollected, 0x800},
        {47, 0, &SaveSlotRecord::uPlayerUpgrades, 4},
        {50, 0, &SaveSlotRecord::uSubWeaponCollected, 0x1800},
        {54, 0, &SaveSlotRecord::uMealTicketTurnedIn, 0x7},
        {54, 0, &SaveSlotRecord::uPlayerHealthUpgrade, 3},
        {64, 0, &SaveSlotRecord::uPlayerMagicUpgrade, 7},
        {85, 0, &SaveSlotRecord::uPlayerMoney, 50000},
        {39, 1, &SaveSlotRecord::uGhostRoomsCleared, 0x1ff},
        {39, 0, &SaveSlotRecord::uGhostRoomsCleared, 0x1f},
        {194, 2, &SaveSlotRecord::uDialogueFlags, 0x2000},
        {194, 0, &SaveSlotRecord::uMapEncounterFlags, 0x400},
        {236, 0, &SaveSlotRecord::uPlayerArmor, 1},
        {236, 2, &SaveSlotRecord::uPlayerArmor, 7},
        {384, 0, &SaveSlotRecord::uMapEncounterFlags, 0x400 | 0x200 | 0x100},
        {0, 0, &SaveSlotRecord::uArmorCollected, 1},
        {395, 0, &SaveSlotRecord::uArmorCollected, 1},
    };
    for (const auto& c : cases) {
        // A new record for each row, so codes do not add up. Rows that repeat a code, such as 40,
        // look at another field or type.
        SaveSlotRecord slot = SlotOfType(c.type);
        SaveSlot::ApplyNameCode(slot, c.code);
        EXPECT_EQ(slot.*c.field, c.expected) << "code " << c.code << " type " << c.type;
    }
    SaveSlotRecord scrolls = SlotOfType(0);
    SaveSlot::ApplyNameCode(scrolls, 44);
    EXPECT_EQ(scrolls.uSongScrollsCollected, 0x3fffffffffffull);
}
