/*
 * Checks how a character's look bits and overrides choose an animation bank or a piece of text,
 * then drives the screen that browses the same bank table. Tests write bits into the active save
 * record or values into the staging overrides, and BodySwap::SyncMasks makes them live for the
 * lookups. Where the chosen column of a row has no path, the lookup gives the base bank. The
 * screen tests add a render device, generated banks and a console, and watch the static settings
 * that outlive each screen.
 */
#include "save/BodySwap.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "save/SaveManager.h"
#include "qzPlatform.h"

namespace {
class BodySwapTest : public ::testing::Test {
protected:
    void SetUp() override {
        qzPlatform::Get().SetLanguage(0);
        // Bits and overrides are cleared before SyncMasks, so the live masks are rebuilt from a
        // clean state; in the other order the last test's look would stay live.
        m_slot.uBodyType = m_slot.uBodyTypeP2 = m_slot.uBodyTextType = 0;
        BodySwap::ResetOverrides();
        BodySwap::SyncMasks();
    }
    // The reference is taken when the fixture is constructed, so it is bound to the record
    // GetActiveRecord returned then.
    SaveSlotRecord& m_slot = SaveManager::Get()->GetActiveRecord();
};
}  // namespace

TEST_F(BodySwapTest, TableRowsAndVariantColumns) {
    EXPECT_STREQ(BodySwap::GetBankRow(0).m_paths[3], "player/TolvinOstrelFish.anb");
    EXPECT_STREQ(BodySwap::GetBankRow(42).m_paths[2], "playerVorozer/vorozerOstrelJS.anb");
    EXPECT_EQ(BodySwap::GetBankRow(42).m_paths[1], nullptr);
    EXPECT_STREQ(BodySwap::GetBankRow(89).m_paths[1], "dialogue/charPortraitGildmailDrg.anb");
    // Position and m_id are different numbers: row 88 carries id 89 while row 89 carries id 0, so
    // one cannot be used in place of the other.
    EXPECT_EQ(BodySwap::GetBankRow(89).m_id, 0);
    EXPECT_EQ(BodySwap::GetBankRow(88).m_id, 89);
    EXPECT_STREQ(BodySwap::GetNthVariantPath(0, 3), "player/TolvinOstrelFish.anb");
    EXPECT_STREQ(BodySwap::GetNthVariantPath(1, 3), "player/toadCombat.anb") << "fewer variants: the base";
    EXPECT_TRUE(BodySwap::HasVariant("player/TolvinOstrel.anb", 2));
    EXPECT_FALSE(BodySwap::HasVariant("battle/btShieldOstrel.anb", 0)) << "rows without a body swap are not asked";
}

TEST_F(BodySwapTest, ColumnsWithoutAPathGiveTheBaseBank) {
    m_slot.uBodyType = 1u << 6;  // the reaper's group swapped for player 0
    BodySwap::SyncMasks();
    EXPECT_STREQ(BodySwap::GetAnimBankPath(0, 37), "enemies/vorozerOstrelBSwap.anb");
    EXPECT_STREQ(BodySwap::GetAnimBankPath(0, 42), "playerVorozer/vorozerOstrel.anb") << "row 42 has no body swap";
    // The first index is the character and the second the player; the value is the column of
    // m_paths. Here character 6 gets column 2 and character 0 column 3, both for player 0. Row 42
    // has a path in column 2, so it now differs from its base, although its body swap column is
    // empty.
    BodySwap::s_stagingOverrides[6][0] = 2;
    BodySwap::s_stagingOverrides[0][0] = 3;
    BodySwap::SyncMasks();
    EXPECT_STREQ(BodySwap::GetAnimBankPath(0, 42), "playerVorozer/vorozerOstrelJS.anb");
    EXPECT_STREQ(BodySwap::GetAnimBankPath(0, 1), "player/toadCombat.anb") << "row 1 has no fish bank";
    EXPECT_STREQ(BodySwap::GetAnimBankPath(0, 0), "player/TolvinOstrelFish.anb");
}

TEST_F(BodySwapTest, BankLookupsFollowTheLookBitsAndOverrides) {
    m_slot.uBodyTypeP2 = 1;  // character 0 for player 1 only
    BodySwap::SyncMasks();
    // These calls start from a path and not a row. Player 1 has bit 0 set and gets the swapped
    // bank, player 0 keeps the base, and a path the table lacks comes back unchanged.
    EXPECT_STREQ(BodySwap::RemapAnimBankPath(1, "player/TolvinOstrel.anb"), "player/TolvinOstrelBSwap.anb");
    EXPECT_STREQ(BodySwap::RemapAnimBankPath(0, "player/TolvinOstrel.anb"), "player/TolvinOstrel.anb");
    EXPECT_STREQ(BodySwap::RemapAnimBankPath(0, "not/in/table.anb"), "not/in/table.anb");
    // The input is already a variant, column 2 of row 0, yet it still resolves to player 1's body
    // swap bank, so the search is not limited to base paths.
    EXPECT_STREQ(BodySwap::RemapAnyVariantPath("player/TolvinOstrelFArm.anb", 1), "player/TolvinOstrelBSwap.anb");

    BodySwap::s_stagingOverrides[1][0] = 3;  // no "Fish" bank in the shield rows
    BodySwap::s_stagingOverrides[0][0] = 2;
    EXPECT_STREQ(BodySwap::GetAnimBankPath(0, 0), "player/TolvinOstrel.anb") << "staged, not yet live";
    BodySwap::SyncMasks();
    // Character 1 asked for column 3, which row 12 does not have, so the base bank is returned
    // even though the override is live.
    EXPECT_STREQ(BodySwap::GetAnimBankPath(0, 12), "NPCs/shieldOstrel.anb");
    EXPECT_STREQ(BodySwap::GetAnimBankPath(0, 0), "player/TolvinOstrelFArm.anb");
    // The arguments are player, then character. Player 0 gets 2 from the override; player 1 has no
    // override and gets 1 from the body bit.
    EXPECT_EQ(BodySwap::GetVariant(0, 0), 2);
    EXPECT_EQ(BodySwap::GetVariant(1, 0), 1);

    EXPECT_FALSE(BodySwap::IsShownMale(1, false));
    // Character 1 is not shown male while its bit is clear, so asking for male sets bit 1, value
    // 2, in player 0's mask. The result is visible without a SyncMasks call in between.
    BodySwap::SetBodyGender(true, 1, false);
    EXPECT_TRUE(BodySwap::IsShownMale(1, false));
    EXPECT_EQ(m_slot.uBodyType, 2u);
}

TEST_F(BodySwapTest, ChoosingASlotBringsItsLooks) {
    SaveManager::Get()->GetSlot(6).uBodyType = 1;
    // Writing to a slot that is not active changes nothing yet. SetActiveSlot alone brings the
    // look in, with no SyncMasks call here.
    EXPECT_FALSE(BodySwap::IsBodySwapped(0, 0));
    SaveManager::Get()->SetActiveSlot(6);
    EXPECT_TRUE(BodySwap::IsBodySwapped(0, 0));
    // The slot record outlives this test, so its bit is cleared again.
    SaveManager::Get()->GetSlot(6).uBodyType = 0;
}

TEST_F(BodySwapTest, TextMarkers) {
    struct Case {
        uint64_t textMask;
        const char* in;
        const char* out;
    };
    // A marker is removed whether or not its character's bit is set, but an unknown name leaves
    // the text untouched. With the bit set, text after the bar replaces the word, so
    // "[ShoQ|gal]Boy" gives "gal"; without a bar the pronoun is swapped. One marker is handled per
    // call: "[ShoQ][ShQ]he" loses the first and keeps the second as plain text, even with both
    // bits set.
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
    // Two identical calls must cancel out and a null argument must change nothing. The expected
    // mask, bit 12, is what the last case above left in the record, so a new last case would
    // change it.
    BodySwap::ConsoleSwapText("3");
    BodySwap::ConsoleSwapText("3");
    BodySwap::ConsoleSwapText(nullptr);
    EXPECT_EQ(m_slot.uBodyTextType, 1u << 12);
    EXPECT_FALSE(BodySwap::IsNameTextSwapped("Kestrin")) << "no text swap for this character";
}

#include "fixture/qzAnbWriter.h"
#include "fixture/qzInputWriter.h"
#include "frontend/BodySwapDisplayEnv.h"
#include "qzAnimComponent.h"
#include "qzConsole.h"
#include "qzController.h"
#include "qzControllerDevicePC.h"
#include "qzInput.h"
#include "qzInputMap.h"
#include "qzKeyboard.h"
#include "qzRenderPass.h"
#include "qzTransitionEffect.h"
#include "qzWorldManager.h"
#include "support/qzFontFixture.h"
#include "support/qzRenderTestEnv.h"
#include "support/qzStateRequest.h"
#include "support/qzTempFolder.h"

namespace {
// Fixture for the browsing screen: each path the tests visit needs a real bank file, and the
// console must exist before a screen adds its commands.
class BodySwapDisplayEnvTest : public qzRenderTestEnv {
protected:
    void SetUp() override {
        qzRenderTestEnv::SetUp();
        CreateDevice();
        WritePixelTestFont("fonts/04b_03_10.fnt");
        fixture::AnbRecipe bank;
        bank.images = {fixture::SolidAnbImage(8, 8, 0xff0000ff)};
        // Two sequences are enough to show wrapping: one step left from 0 lands on 1.
        bank.sequences = {{"idle", {{0, 0.1f, {}}}, {}}, {"run", {{0, 0.1f, {}}}, {}}};
        // Only the rows the tests show get files: the first two and the last. Columns without a
        // path are null and skipped.
        for (uint32_t row : {0u, 1u, 89u}) {
            for (const char* path : BodySwap::GetBankRow(row).m_paths) {
                if (path) m_folder->Write(path, fixture::WriteAnb(bank));
            }
        }
        qzConsole::Init();
        m_savedSettings = BodySwapDisplayEnv::s_settings;
        BodySwapDisplayEnv::s_settings = BodySwapDisplayEnv::Settings();
    }
    void TearDown() override {
        // The settings outlive the screen: a later test's screen opens on the row it expects.
        BodySwapDisplayEnv::s_settings = m_savedSettings;
        qzConsole::Shutdown();
        qzRenderTestEnv::TearDown();
    }
    BodySwapDisplayEnv::Settings m_savedSettings;
    // Follows Execute with a zero-time Update, so a test can check a command's effect as soon as
    // this returns.
    static void Run(const char* line) {
        qzConsole::Execute(line);
        qzConsole::Update(0.0f);
    }
    static bool HasCommand(const char* name) {
        for (const qzConsoleCommand* c = qzConsole::GetCommands(); c; c = c->m_next) {
            if (strcmp(c->m_name, name) == 0) return true;
        }
        return false;
    }
};
}  // namespace

TEST_F(BodySwapDisplayEnvTest, RowsWrapCommandsJumpAndLeaveWithTheScreen) {
    // Held by pointer so that the test can destroy the screen partway and check what it leaves
    // behind.
    auto screen = std::make_unique<BodySwapDisplayEnv>();
    EXPECT_TRUE(screen->m_pAnims[0]->IsAnb("player/TolvinOstrel.anb"));
    EXPECT_TRUE(screen->m_pAnims[3]->IsAnb("player/TolvinOstrelFish.anb"));
    screen->StepRow(-1);
    EXPECT_EQ(BodySwapDisplayEnv::s_settings.row, 89);
    EXPECT_TRUE(screen->m_pAnims[2]->IsAnb("dialogue/charPortraitGildmail.anb")) << "fewer variants: the base";
    screen->StepRow(1);
    EXPECT_EQ(BodySwapDisplayEnv::s_settings.row, 0);
    screen->StepSequence(-1);
    EXPECT_EQ(BodySwapDisplayEnv::s_settings.sequence, 1) << "left from 0: the last sequence";

    Run("anim player/toadCombat.anb");
    EXPECT_EQ(BodySwapDisplayEnv::s_settings.row, 1);
    Run("anim 0");
    EXPECT_EQ(BodySwapDisplayEnv::s_settings.row, 1) << "0 is a name no row has";
    Run("anim 500");
    EXPECT_EQ(BodySwapDisplayEnv::s_settings.row, 1) << "rows outside the table are refused";

    // The command must be present first, or its absence after the reset would prove nothing.
    ASSERT_TRUE(HasCommand("anim"));
    screen.reset();
    EXPECT_FALSE(HasCommand("anim"));
    EXPECT_FALSE(HasCommand("seq"));
    // With the screen gone the line has no handler, so the row, which is static and still
    // readable, stays at 1.
    Run("anim 2");
    EXPECT_EQ(BodySwapDisplayEnv::s_settings.row, 1);
}

TEST_F(BodySwapDisplayEnvTest, PadButtonsZoomAndSwitchTheBackgroundAndF4ReloadsOnce) {
    m_folder->Write(qzInputMap::kFileName, fixture::WriteInputMap({{"select", {{{fixture::kPad, 20}}}}}));
    qzInput input;
    input.SetPlayerChannel(0, 0);
    auto screen = std::make_unique<BodySwapDisplayEnv>();
    qzController* pad = input.GetPlayerController(0);
    ASSERT_NE(pad, nullptr);
    // Runs one quarter-second frame with just the listed buttons down. Earlier buttons are zeroed
    // first, and the pad updates before the screen so that the screen sees this frame's input.
    auto frame = [&](std::initializer_list<int> buttons) {
        float* values = input.GetDevice()->m_buttonValues[0];
        for (int b = 0; b < qzController::kButtons; ++b) values[b] = 0.0f;
        for (int b : buttons) values[b] = 1.0f;
        pad->Update(0.25f);
        screen->Update(0.25f);
    };
    BodySwapDisplayEnv::Settings& settings = BodySwapDisplayEnv::s_settings;
    frame({8, 12, 13});  // left shoulder, right trigger, right stick click
    EXPECT_FLOAT_EQ(settings.cellWidth, 18.0f);
    EXPECT_FLOAT_EQ(settings.cellHeight, -11.6f);
    EXPECT_EQ(settings.background, 1);
    EXPECT_EQ(qzRenderPass::Get(1)->GetClearColour(), 0xFF000000u) << "black";
    // Holding the same buttons separates the two kinds of input: the zoom adds another 2 to the
    // width, from 18 to 20, while the background reacts to the press alone.
    frame({8, 12, 13});
    EXPECT_FLOAT_EQ(settings.cellWidth, 20.0f) << "held: still zooming";
    EXPECT_EQ(settings.background, 1) << "held: no second switch";
    frame({11, 9, 10});  // right shoulder, left trigger, left stick click
    EXPECT_FLOAT_EQ(settings.cellWidth, 18.0f);
    EXPECT_FLOAT_EQ(settings.cellHeight, -11.6f);
    EXPECT_EQ(settings.background, 0);
    EXPECT_EQ(qzRenderPass::Get(1)->GetClearColour(), 0xFF707070u) << "grey";
    // No switch has been requested so far, so the one below must come from the key.
    EXPECT_EQ(qzWorldManager::s_pendingState, qzWorldManager::kNoState);

    qzWorldManager::s_currentState = 225;
    qzKeyboard* keyboard = qzKeyboard::GetIfExists();
    ASSERT_NE(keyboard, nullptr);
    keyboard->m_pressed[100] = 1.0f;  // F4
    frame({});
    EXPECT_EQ(qzWorldManager::s_pendingState, 225) << "the same state again";
    qzTransitionEffect* out = qzWorldManager::s_effects[qzWorldManager::kEffect_Out];
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->GetType(), 2);
    EXPECT_FLOAT_EQ(out->GetDuration(), 0.1f);
    ASSERT_NE(qzWorldManager::s_effects[qzWorldManager::kEffect_In], nullptr);
    EXPECT_EQ(qzWorldManager::s_effects[qzWorldManager::kEffect_In]->GetType(), 2);
    // The key still reads as pressed, so a repeated request would replace the effect; the
    // unchanged pointer shows that it did not.
    frame({});
    EXPECT_EQ(qzWorldManager::s_effects[qzWorldManager::kEffect_Out], out) << "dropped while a switch is pending";

    // The pending request and current state are static, so they are put back before the next test
    // builds a screen.
    keyboard->m_pressed[100] = 0.0f;
    DropStateRequest();
    qzWorldManager::s_currentState = 0;
    screen.reset();
    BodySwapDisplayEnv::s_settings = BodySwapDisplayEnv::Settings();
}
