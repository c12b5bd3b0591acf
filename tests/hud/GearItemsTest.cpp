// The six gear slots by hero, the names and counts of gear items, and the small counting helpers they share.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hud/BloodSkulls.h"
#include "hud/GearItems.h"
#include "hud/InterfaceTables.h"
#include "objects/LevelCollectables.h"
#include "save/SaveData.h"

namespace gear_items_test {

// Something in every gear slot: armour 5, two health and three magic upgrades, relic slot 3 and both
// chalices, one song sheet, two meal tickets with one handed in, a skull of stage 2.
SaveSlotRecord FullRecord() {
    SaveSlotRecord r;
    r.uPlayerHealthUpgrade = 2;
    r.uPlayerMagicUpgrade = 3;
    r.uPlayerArmor = 5;
    r.uPlayerUpgrades = 1;
    // Bit 3 is an ordinary relic and bits 11 and 12 are the two chalices. The upgrade and chalice
    // slots of hero 1 read these bits, as the relic test below shows one by one.
    r.uSubWeaponCollected = (1u << 3) | (1u << 11) | (1u << 12);
    r.uSongScrollsCollected = 1;
    // Both ticket fields are bit masks: two bits collected less one handed in leaves one ticket,
    // the count the text test expects.
    r.uMealTicketCollected = 0x3;
    r.uMealTicketTurnedIn = 0x1;
    r.rStageCollectables[2] = 1;
    return r;
}

std::vector<int32_t> Slots(const SaveSlotRecord& record, int32_t playerType, int32_t locket = 0) {
    // The view only points at the record, so the record must stay alive while the slots are read.
    // The locket state is passed separately because it is not taken from the record.
    GearView view;
    view.record = &record;
    view.playerType = playerType;
    view.locketState = locket;
    std::vector<int32_t> items;
    for (int32_t slot = 0; slot < 6; ++slot) items.push_back(GetGearItem(slot, view));
    return items;
}

TEST(GearItemsTest, EachHeroFillsItsSixSlotsFromTheRecord) {
    const SaveSlotRecord full = FullRecord();
    const SaveSlotRecord fresh;
    struct Row {
        int32_t hero;
        std::vector<int32_t> full, fresh;
    };
    // Slot 1 is a base plus the armour: 9 for hero 0, 22 for hero 1 and 157 for hero 2, so armour
    // 5 gives 14, 27 and 162. Hero 3 leaves that slot empty, and hero 7 shows 10 there even with
    // the full record.
    const Row rows[] = {
        {0, {18, 14, 8, 9, 29, 30}, {18, 10, 0, 0, 0, 0}},
        {1, {31, 27, 8, 66, 29, 58}, {0, 23, 0, 0, 0, 0}},
        {2, {145, 162, 142, 143, 144, 134}, {145, 158, 0, 0, 0, 0}},
        {3, {0, 0, 8, 0, 0, 171}, {0, 0, 0, 0, 0, 0}},
        {7, {0, 10, 0, 0, 0, 0}, {0, 10, 0, 0, 0, 0}},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(Slots(full, row.hero), row.full) << "hero " << row.hero;
        EXPECT_EQ(Slots(fresh, row.hero), row.fresh) << "hero " << row.hero;
    }
    GearView view;
    view.record = &full;
    // Slots run from 0 to 5. An index on either side gives 0, which is also the value of an empty
    // slot.
    EXPECT_EQ(GetGearItem(6, view), 0);
    EXPECT_EQ(GetGearItem(-1, view), 0);
    // State 2 replaces the usual locket item 145 with 34, a number that hero 0 uses for a relic.
    EXPECT_EQ(Slots(full, 2, 2)[0], 34) << "the locket in state 2";
}

TEST(GearItemsTest, TheAlchemistsChaliceRelicHeapAndUpgradeSlots) {
    SaveSlotRecord r;
    struct Row {
        uint32_t relics;
        int32_t heap, chalice;
    };
    // Bit 12 wins over bit 11: both together give chalice 66, as bit 12 does alone, while bit 11
    // alone gives 43. The chalice bits and bits 0 and 25 leave the heap in slot 0 empty, whereas
    // bit 24 fills it with 31.
    const Row rows[] = {{(1u << 11) | (1u << 12), 0, 66}, {1u << 11, 0, 43}, {1u << 12, 0, 66},
                        {1u << 24, 31, 0},          {1u, 0, 0},        {1u << 25, 0, 0}};
    for (const Row& row : rows) {
        r.uSubWeaponCollected = row.relics;
        EXPECT_EQ(Slots(r, 1)[0], row.heap) << std::hex << row.relics;
        EXPECT_EQ(Slots(r, 1)[3], row.chalice) << std::hex << row.relics;
    }
    // Hero 1 has one slot for both upgrades, so magic is enough to fill it. Hero 0 shows magic in
    // slot 3 instead, so slot 2 stays empty without a health upgrade.
    r.uPlayerMagicUpgrade = 1;
    EXPECT_EQ(Slots(r, 1)[2], 8) << "magic alone shows the upgrade";
    EXPECT_EQ(Slots(r, 0)[2], 0);
}

TEST(GearItemsTest, MealTicketsAndArmourBeyondTheItemTable) {
    SaveSlotRecord r;
    // Only the handed-in mask is set here and nothing is marked as collected, so the slot must
    // look at both masks.
    r.uMealTicketTurnedIn = 0x1;
    EXPECT_EQ(Slots(r, 0)[5], 30) << "a ticket handed in keeps the slot";
    // 9 + 194 = 203 is the last item of the table, and one more armour gives 204, which must read
    // as an empty slot.
    r.uPlayerArmor = 194;
    EXPECT_EQ(Slots(r, 0)[1], 203);
    r.uPlayerArmor = 195;
    EXPECT_EQ(Slots(r, 0)[1], 0) << "item 204 is past the table";
    // A plain 32-bit sum of 157 and this value would wrap round to 156, a valid item number, so
    // the range check must not rely on the wrapped result.
    r.uPlayerArmor = 0xFFFFFFFFu;
    EXPECT_EQ(Slots(r, 2)[1], 0);
}

// One item's expected texts. A null desc skips the description check, and values must match in
// length as well as content.
struct TextCase {
    const char* what;
    int32_t item;
    int32_t hero;
    int32_t locket;
    int32_t gameState;
    const char* title;
    const char* desc;
    std::vector<int32_t> values;
};

TEST(GearItemsTest, GearTextsTakeTheirKeysAndCounts) {
    SaveSlotRecord r = FullRecord();
    // Three sheets are collected and one is handed in, which gives the 1 and the 2 of the sheet
    // rows. The number between them depends on the hero: 41 for hero 1 and 46 for hero 3.
    r.uSongScrollsCollected = 0x7;
    r.uSongScrollsTurnedIn = 0x1;
    // This is bit 1, a single locket piece, so the locket reads 1 of 8 until the locket state is
    // set.
    r.uProgressFlags = 0x2;
    r.rStageCollectables[7] = 0xC0000003u;  // state 13's stage: two skulls and two bits that are none
    r.rStageCollectables[9] = 0x7u;         // state 20's stage
    // The coin and skull rows begin with the count over all stages: 1 in stage 2, 2 in stage 7 and
    // 3 in stage 9 make 6. The third and fourth values are the current stage's count and total, so
    // state 20 gives 3 of 5, and state 5, which has no stage, gives 0 of 0.
    const TextCase cases[] = {
        {"upgrades, alchemist", 8, 1, 0, 0, "gear_plq_upgrade_name", "gear_plq_upgrade_desc", {2, 3, 5}},
        {"health", 8, 0, 0, 0, "gear_health_name", "gear_health_desc", {2, 6}},
        {"magic", 9, 0, 0, 0, "gear_magic_name", "gear_magic_desc", {3, 7}},
        {"sheets, alchemist", 29, 1, 0, 0, "gear_plq_songscroll_name", "gear_plq_songscroll_desc", {1, 41, 2}},
        {"sheets", 29, 3, 0, 0, "gear_songscroll_name", "gear_songscroll_desc", {1, 46, 2}},
        {"tickets", 30, 0, 0, 0, "gear_mealticket_name", "gear_mealticket_desc", {1}},
        {"locket, one piece", 145, 2, 0, 0, "gear_spq_locket_name", "gear_spq_locket_desc", {1, 8}},
        {"locket lit", 145, 2, 1, 0, "gear_spq_locket_name", "gear_spq_locket_desc", {8, 8}},
        {"locket in state 2", 34, 2, 2, 0, "gear_spq_locket_name", "gear_spq_locket_desc", {8, 8}},
        {"phase relic", 34, 0, 0, 0, "relic_phase_name", "relic_phase_desc", {}},
        {"coins", 58, 1, 0, 13, "gear_plq_coin_name", "gear_plq_coin_desc", {6, 420, 2, 30}},
        {"crown coins, no stage", 172, 3, 0, 5, "gear_plq_coin_name", "gear_plq_coin_desc", {6, 420, 0, 0}},
        {"skulls", 134, 2, 0, 20, "gear_spq_skull_name", "gear_spq_skull_desc", {6, 100, 3, 5}},
        {"will", 142, 2, 0, 0, "gear_spq_will_name", "gear_spq_will_desc", {2, 6}},
        {"darkness", 143, 2, 0, 0, "gear_spq_darkness_name", "gear_spq_darkness_desc", {3, 100}},
        {"skeleton, input bit clear", 156, 2, 0, 0, "relic_spq_skeleton_name", "relic_spq_skeleton_desc_lvl1_alt", {}},
        {"a relic's own keys", 40, 0, 0, 0, "relic_dagger_name", "relic_dagger_desc", {}},
    };
    for (const TextCase& c : cases) {
        GearView view;
        view.record = &r;
        view.playerType = c.hero;
        view.locketState = c.locket;
        view.gameState = c.gameState;
        // Item 156 tests bit 2 of this mask for its description. With only bit 0 set it takes the
        // alternative key, and the next test sets 0x4 to get the plain one.
        view.relicInputType = 0x1;  // the armoured hero's bit only
        const GearItemTexts texts = GetGearItemTexts(c.item, view);
        EXPECT_STREQ(texts.titleKey, c.title) << c.what;
        if (c.desc) {
            EXPECT_STREQ(texts.descKey, c.desc) << c.what;
        }
        EXPECT_EQ(std::vector<int32_t>(texts.values, texts.values + texts.valueCount), c.values) << c.what;
        // The fixture writes the gear keys from the shared list: a key missing there has no text.
        for (const std::string key : {texts.titleKey, texts.descKey}) {
            // The other relic keys are not part of the shared gear list, so only keys that start
            // with gear_ and the one alternative description are looked up in it.
            if (key.rfind("gear_", 0) != 0 && key != "relic_spq_skeleton_desc_lvl1_alt") continue;
            bool listed = false;
            for (const char* shared : InterfaceTables::kGearTextKeys) listed = listed || key == shared;
            EXPECT_TRUE(listed) << key;
        }
    }
}

TEST(GearItemsTest, LocketAndTicketCountsStayInRange) {
    SaveSlotRecord r;
    r.uProgressFlags = 0xFFFFFFFFu;
    r.uMealTicketCollected = 0x1;
    // One collected less three handed in would be -2, and the count must stop at 0.
    r.uMealTicketTurnedIn = 0x7;
    GearView view;
    view.record = &r;
    view.playerType = 2;
    EXPECT_EQ(GetGearItemTexts(145, view).values[0], 7) << "bits 1 to 8 without bit 7";
    view.locketState = 1;
    r.uProgressFlags = 0;
    EXPECT_EQ(GetGearItemTexts(145, view).values[0], 8) << "a set locket reads 8 of 8 whatever the bits";
    EXPECT_EQ(GetGearItemTexts(30, view).values[0], 0) << "more handed in than collected";
    view.relicInputType = 0x4;
    EXPECT_STREQ(GetGearItemTexts(156, view).descKey, "relic_spq_skeleton_desc_lvl1");
}

TEST(GearItemsTest, BitAndSkullCounting) {
    // An empty mask gives -1 since 0 is a real index. 0x50 has bits 4 and 6 set, so the lower one,
    // 4, is returned.
    const std::pair<uint32_t, int32_t> bits[] = {{0u, -1}, {1u, 0}, {0x50u, 4}, {0x80000000u, 31}};
    for (const auto& [mask, index] : bits) EXPECT_EQ(LowestSetBitIndex(mask), index) << std::hex << mask;

    SaveSlotRecord r;
    r.rStageCollectables[31] = 0xC0000000u;
    EXPECT_FALSE(HasAnyBloodSkull(r)) << "bits 30 and 31 are not skulls";
    // Bits 0 and 2 count while the top two are masked off, which leaves two skulls. Stage 31 is
    // the last valid index, and -1 and 32 read as no skulls.
    r.rStageCollectables[31] = 0xC0000005u;
    EXPECT_TRUE(HasAnyBloodSkull(r));
    EXPECT_EQ(CountStageBloodSkulls(31, r), 2u);
    EXPECT_EQ(CountStageBloodSkulls(-1, r), 0u);
    EXPECT_EQ(CountStageBloodSkulls(32, r), 0u);
}

TEST(GearItemsTest, CoinsAndSkullsPlacedPerStage) {
    // The rows sit on the edges where the totals change. State 21 keeps its 30 coins but has no
    // skulls, while state 22 has two skulls and no coins.
    const std::vector<std::vector<int32_t>> rows = {
        // state, coins, skulls
        {10, 0, 0}, {11, 30, 10}, {19, 30, 10}, {20, 30, 5}, {21, 30, 0}, {22, 0, 2}, {23, 4, 0},
        {24, 0, 3}, {25, 6, 0},   {26, 0, 0},   {27, 20, 0}, {42, 0, 0},  {43, 20, 0}, {45, 20, 0}, {46, 0, 0}};
    for (const std::vector<int32_t>& row : rows) {
        EXPECT_EQ(CoinTotalForLevel(row[0]), uint32_t(row[1])) << "state " << row[0];
        EXPECT_EQ(SkullTotalForLevel(row[0]), uint32_t(row[2])) << "state " << row[0];
    }
}

}  // namespace gear_items_test
