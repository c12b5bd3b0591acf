// The relic slot functions: slots of item types, magic costs with a challenge's rules and name codes, upgrade
// levels read only for real slots, and the record of relic kinds used.
#include <gtest/gtest.h>

#include <memory>

#include "hud/RelicHUD.h"
#include "hud/RelicUsage.h"
#include "save/SaveManager.h"
#include "save/SessionManager.h"
#include "support/qzUnlockWatch.h"

namespace relic_slots_test {

// These functions read the active save record and the session's name codes directly, so the
// fixture swaps in a blank record and keeps track of the codes it turns on.
class RelicSlotsTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_savedRecord = SaveManager::Get()->GetActiveRecord();
        SaveManager::Get()->GetActiveRecord() = SaveSlotRecord();
    }
    void TearDown() override {
        // Name codes are held by the session and not by the record, so restoring the record alone
        // would leave them on for later tests.
        for (uint32_t code : m_codes) SessionManager::Get()->SetNameCode(code, false);
        SaveManager::Get()->GetActiveRecord() = m_savedRecord;
    }
    // Turns a code on and remembers it, so that TearDown can turn it off even when a check stops
    // the test early.
    void Code(uint32_t code) {
        SessionManager::Get()->SetNameCode(code, true);
        m_codes.push_back(code);
    }
    SaveSlotRecord m_savedRecord;
    std::vector<uint32_t> m_codes;
};

TEST_F(RelicSlotsTest, ItemTypesMapOntoRelicSlots) {
    // Two item types can share a slot: both 45 and 146 lead to 13. An item that is no relic gives
    // 0, as does item 0.
    const struct {
        int32_t item;
        int16_t slot;
    } cases[] = {{40, 8}, {45, 13}, {146, 13}, {150, 17}, {157, 24}, {102, 0}, {0, 0}};
    for (const auto& c : cases) EXPECT_EQ(GetRelicSlot(c.item), c.slot) << "item " << c.item;
}

TEST_F(RelicSlotsTest, AChallengesCostRulesAndTheSlotsNameCodeChangeTheMagicCost) {
    const struct {
        int32_t slot;
        uint32_t challengeCode;  // 0: none
        uint8_t cost;
    } cases[] = {
        {22, 0, 40},   {22, 76, 20},  // byte 9 bit 4 halves
        {22, 75, 0},                  // bit 3 frees
        {3, 76, 1},                   // half of 2 is 1, and never below 1
        {7, 77, 40},                  // bit 5 doubles
        {26, 0, 1},    {26, 76, 1},   // half of 1 is held at 1
        {25, 0, 0},
    };
    for (const auto& c : cases) {
        if (c.challengeCode) Code(c.challengeCode);
        EXPECT_EQ(GetRelicMagicCost(c.slot, true), c.cost) << "slot " << c.slot << " code " << c.challengeCode;
        // With false the codes are left out and the plain cost comes back, even while one is on.
        // The table is read only below slot 25; slot 26 costs a fixed 1 and slot 25 nothing.
        EXPECT_EQ(GetRelicMagicCost(c.slot, false), c.slot == 26 ? 1 : c.slot < 25 ? kRelicSlots[c.slot].magicCost : 0);
        // Turned off before the next case, or the halving of code 76 would still apply when 75 or
        // 77 is tried.
        for (uint32_t code : m_codes) SessionManager::Get()->SetNameCode(code, false);
        m_codes.clear();
    }
    Code(15);  // slot 10's and slot 22's own code
    EXPECT_EQ(GetRelicMagicCost(22, true), 0);
    EXPECT_EQ(GetRelicMagicCost(10, true), 0);
    // Slot 21 keeps its full 20, which shows that the code frees only its own slots.
    EXPECT_EQ(GetRelicMagicCost(21, true), 20);
}

TEST_F(RelicSlotsTest, UpgradeLevelsAreReadOnlyForSlotsOneToTwentyFour) {
    SaveSlotRecord record;
    // The values are the index plus 100, so a result tells which element was read, and none can be
    // mistaken for the 0 given to a slot out of range.
    for (uint32_t i = 0; i < 25; ++i) record.rSubWeaponUpgradeLevel[i] = i + 100;
    EXPECT_EQ(GetRelicUpgradeLevel(record, 0), 0u);
    EXPECT_EQ(GetRelicUpgradeLevel(record, 13), 113u);
    EXPECT_EQ(GetRelicUpgradeLevel(record, 24), 124u);
    EXPECT_EQ(GetRelicUpgradeLevel(record, 25), 0u) << "past the saved array";
    EXPECT_EQ(GetRelicUpgradeLevel(record, 26), 0u);
    EXPECT_EQ(GetRelicUpgradeLevel(record, -1), 0u);
}

TEST_F(RelicSlotsTest, MarkingTheLastOfTenRelicKindsUnlocksTheFeatOnceInTheActiveRecord) {
    qzUnlockWatch watch;
    // Nine of the ten kinds are not enough.
    for (int32_t kind = 1; kind <= 9; ++kind) MarkRelicUsed(kind);
    EXPECT_TRUE(qzUnlockWatch::Unlocked().empty());
    MarkRelicUsed(10);
    EXPECT_EQ(qzUnlockWatch::Unlocked(), std::vector<uint32_t>{RelicUsage::kAchievementAllRelics});
    // Marking a kind again, be it the last or an earlier one, must not report the feat a second
    // time.
    MarkRelicUsed(10);
    MarkRelicUsed(3);
    EXPECT_EQ(qzUnlockWatch::Unlocked().size(), 1u);
    // Each kind sets the bit of its own number: bits 1 to 10 make 0x7fe, and bit 0 stays clear.
    EXPECT_EQ(SaveManager::Get()->GetActiveRecord().uSubweaponTypeKill, 0x7feu);
}

TEST_F(RelicSlotsTest, ChalicesAndOwnershipMasks) {
    // Index 1 is the second chalice, slot 12, whose item becomes 46 + 2 = 48. Slot 11 is still
    // empty and gives 46, and slot 10 is no chalice and gives 0.
    SaveManager::Get()->GetActiveRecord().rChaliceContents[1] = 2;
    EXPECT_EQ(GetChaliceItemType(11), 46);
    EXPECT_EQ(GetChaliceItemType(12), 48);
    EXPECT_EQ(GetChaliceItemType(10), 0);
    // Bits 1 to 12 stand for the twelve relics; 0x0ffe lacks bit 12.
    EXPECT_TRUE(AllRelicsOwned(0x1ffe));
    EXPECT_FALSE(AllRelicsOwned(0x0ffe));
    // Bits 13 to 23 are the curios that count here; slot 24 is not needed.
    EXPECT_TRUE(AllCuriosOwned(0xffe000));
    // Owning them is not enough: the levels are read from the active record, where they are still
    // 0 until the loop below raises them.
    EXPECT_FALSE(AllCuriosUpgraded(0xffe000));
    for (int32_t slot = 13; slot <= 23; ++slot) SaveManager::Get()->GetActiveRecord().rSubWeaponUpgradeLevel[slot] = 1;
    EXPECT_TRUE(AllCuriosUpgraded(0xffe000));
}

}  // namespace relic_slots_test
