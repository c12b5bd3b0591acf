/*
 * Checks how a character's chosen look selects animation banks and rewrites marked words in text.
 * The tests put masks into the active save record or stage overrides, call SyncMasks to make them
 * live, then query the lookups. A lookup finds the row of a path and returns the column of the
 * variant in force, or the base path when the row has no such variant. The record and the
 * overrides outlast a test, so the fixture clears them before each one.
 */
#include "framework/BodySwap.h"

#include <gtest/gtest.h>

#include <string>

#include "framework/SaveManager.h"
#include "qzPlatform.h"

namespace {
class BodySwapTest : public ::testing::Test {
protected:
    void SetUp() override {
        qzPlatform::Get().SetLanguage(0);
        m_slot.uBodyType = m_slot.uBodyTypeP2 = m_slot.uBodyTextType = 0;
        BodySwap::ResetOverrides();
        // Last on purpose: lookups work from the live state, which changes only here, so the
        // cleared masks would otherwise not count yet.
        BodySwap::SyncMasks();
    }
    SaveSlotRecord& m_slot = SaveManager::Get()->GetActiveRecord();
};
}  // namespace

TEST_F(BodySwapTest, TableRowsAndVariantColumns) {
    EXPECT_STREQ(BodySwap::GetBankRow(0).m_paths[3], "player/TolvinOstrelFish.anb");
    EXPECT_STREQ(BodySwap::GetBankRow(42).m_paths[2], "playerVorozer/vorozerOstrelJS.anb");
    EXPECT_EQ(BodySwap::GetBankRow(42).m_paths[1], nullptr);
    EXPECT_STREQ(BodySwap::GetBankRow(89).m_paths[1], "dialogue/charPortraitGildmailDrg.anb");
    EXPECT_EQ(BodySwap::GetBankRow(89).m_id, 0);
    // A row's position and its m_id are different numbers: position 88 carries id 89, while
    // position 89 has paths but id 0.
    EXPECT_EQ(BodySwap::GetBankRow(88).m_id, 89);
    EXPECT_STREQ(BodySwap::GetNthVariantPath(0, 3), "player/TolvinOstrelFish.anb");
    EXPECT_STREQ(BodySwap::GetNthVariantPath(1, 3), "player/toadCombat.anb") << "fewer variants: the base";
    EXPECT_TRUE(BodySwap::HasVariant("player/TolvinOstrel.anb", 2));
    EXPECT_FALSE(BodySwap::HasVariant("battle/btShieldOstrel.anb", 0)) << "rows without a body swap are not asked";
}

TEST_F(BodySwapTest, BankLookupsFollowTheLookBitsAndOverrides) {
    m_slot.uBodyTypeP2 = 1;  // character 0 for player 1 only
    BodySwap::SyncMasks();
    EXPECT_STREQ(BodySwap::RemapAnimBankPath(1, "player/TolvinOstrel.anb"), "player/TolvinOstrelBSwap.anb");
    EXPECT_STREQ(BodySwap::RemapAnimBankPath(0, "player/TolvinOstrel.anb"), "player/TolvinOstrel.anb");
    EXPECT_STREQ(BodySwap::RemapAnimBankPath(0, "not/in/table.anb"), "not/in/table.anb");
    // The given path may itself be a variant: the row is found through its "FArm" bank, then
    // player 1's variant 1 is returned.
    EXPECT_STREQ(BodySwap::RemapAnyVariantPath("player/TolvinOstrelFArm.anb", 1), "player/TolvinOstrelBSwap.anb");

    BodySwap::s_stagingOverrides[1][0] = 3;  // no "Fish" bank in the shield rows
    BodySwap::s_stagingOverrides[0][0] = 2;
    EXPECT_STREQ(BodySwap::GetAnimBankPath(0, 0), "player/TolvinOstrel.anb") << "staged, not yet live";
    BodySwap::SyncMasks();
    EXPECT_STREQ(BodySwap::GetAnimBankPath(0, 12), "NPCs/shieldOstrel.anb");
    EXPECT_STREQ(BodySwap::GetAnimBankPath(0, 0), "player/TolvinOstrelFArm.anb");
    EXPECT_EQ(BodySwap::GetVariant(0, 0), 2);
    // Player 1 still gets 1 from the look bit set at the start; neither staged value reaches this
    // query.
    EXPECT_EQ(BodySwap::GetVariant(1, 0), 1);

    EXPECT_FALSE(BodySwap::IsShownMale(1, false));
    // Sets bit 1, value 2, in the save record and shows at once, without a SyncMasks call here.
    BodySwap::SetBodyGender(true, 1, false);
    EXPECT_TRUE(BodySwap::IsShownMale(1, false));
    EXPECT_EQ(m_slot.uBodyType, 2u);
}

TEST_F(BodySwapTest, TextMarkers) {
    struct Case {
        uint64_t textMask;
        const char* in;
        const char* out;
    };
    // A set bit swaps the word after the marker, or puts the text behind the bar in its place. A
    // clear bit just drops the marker, an unknown name stays as written, and only the first of two
    // adjacent markers is handled.
    const Case cases[] = {
        {1u << 1, "[ShQ]she", "he"},
        {0, "[ShQ]she", "she"},
        {1u << 0, "[ShoQ|gal]Boy", "gal"},
        {1u << 0, "[ShoQ]He", "she"},
        {0, "[Nobody|x]", "[Nobody|x]"},
        {1u << 0 | 1u << 1, "[ShoQ][ShQ]he", "[ShQ]he"},
        {1u << 12, "[Kestrin]he", "he"},
    };
    for (const Case& c : cases) {
        m_slot.uBodyTextType = c.textMask;
        BodySwap::SyncMasks();
        EXPECT_STREQ(BodySwap::ApplyTextSwaps(c.in), c.out) << c.in;
    }
    BodySwap::ConsoleSwapText("3");
    BodySwap::ConsoleSwapText("3");
    BodySwap::ConsoleSwapText(nullptr);
    // Two equal calls cancel out and null changes nothing, so the mask is still the one from the
    // last case.
    EXPECT_EQ(m_slot.uBodyTextType, 1u << 12);
    EXPECT_FALSE(BodySwap::IsNameTextSwapped("Kestrin")) << "no text swap for this character";
}
