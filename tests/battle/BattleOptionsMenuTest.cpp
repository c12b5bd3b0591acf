// The pause menu's versus page on the interface rig with the kit's layout: the options page's closing item, and
// the controller sync over a session's player entries: claims by a held button, skipped entries, undoing a
// claim, the early finish and the prompts.
#include "battle/BattleOptionsMenu.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "fixture/qzMenuWriter.h"
#include "frontend/ListLayout.h"
#include "hud/InterfaceRig.h"
#include "save/SessionManager.h"
#include "qzTextComponent.h"

namespace battle_options_menu_test {

// Each test calls Open to fill the session's player entries and build the menu on one page, then
// steps it with Frames and reads its fields. The session and the player channels outlive the menu,
// so SetUp saves them and TearDown puts them back.
class BattleOptionsMenuTest : public InterfaceRig {
protected:
    void SetUp() override {
        InterfaceRig::SetUp();
        m_folder->Write(fixture::kBattleOptionsLayout, fixture::WriteMenuLayout(fixture::BattleOptionsMenuRecipe()));
        WriteMenuStrings({{"game_p_needed", "Need %i (%i)"}, {"game_p_join", "Join %i (%i)"}});
        SessionManager* session = SessionManager::Get();
        m_savedCount = session->m_playerCount;
        std::copy(std::begin(session->m_playerActive), std::end(session->m_playerActive), m_savedActive);
        for (uint32_t p = 0; p < 4; ++p) m_savedChannels[p] = m_input->GetPlayerChannel(p);
    }
    void TearDown() override {
        // The menu is destroyed first, while the session and the rig it was built on still stand.
        m_menu.reset();
        SessionManager* session = SessionManager::Get();
        session->m_playerCount = m_savedCount;
        std::copy(std::begin(m_savedActive), std::end(m_savedActive), session->m_playerActive);
        for (uint32_t p = 0; p < 4; ++p) m_input->SetPlayerChannel(p, m_savedChannels[p]);
        InterfaceRig::TearDown();
    }
    // The list's length becomes the player count and its values the joined flags: {1, 0, 1} gives
    // a count of 3 with entry 1 not joined. The list must hold at most four, since the count is
    // not clipped. A second call destroys the previous menu, so references to it end there.
    BattleOptionsMenu& Open(int32_t page, std::vector<uint8_t> active = {1, 0, 1}) {
        SessionManager* session = SessionManager::Get();
        session->m_playerCount = int32_t(active.size());
        for (size_t p = 0; p < 4; ++p) session->m_playerActive[p] = p < active.size() ? active[p] : 0;
        m_menu = std::make_unique<BattleOptionsMenu>(page, -1);
        return *m_menu;
    }
    // Holds the same buttons in every frame; 60 frames make one second. The idle times are written
    // again before each Update, which keeps channel 0 the candidate however long the run is.
    void Frames(int count, std::initializer_list<int> buttons = {}) {
        for (int i = 0; i < count; ++i) {
            // Channel 0 is the most recently used.
            m_input->GetDevice()->m_idleTime[0] = 0.0f;
            for (int c = 1; c < 16; ++c) m_input->GetDevice()->m_idleTime[c] = 50.0f;
            Input(buttons);
            m_menu->Update(kStep);
        }
    }
    // The prompt must exist: once the sync page has closed, the join prompt is null.
    std::string Shown(BattleOptionsMenu::Prompt prompt) const {
        return m_menu->m_prompts[prompt]->m_renderObject.GetText();
    }

    std::unique_ptr<BattleOptionsMenu> m_menu;
    int32_t m_savedCount = 1;
    static constexpr int kHeldKey = 69;
    uint8_t m_savedActive[4] = {};
    int32_t m_savedChannels[4] = {};
};

TEST_F(BattleOptionsMenuTest, TheSyncAsksEachJoinedPlayerInTurnSkipsTheOthersAndCloses) {
    BattleOptionsMenu& menu = Open(BattleOptionsMenu::kState_SyncSetup);
    Frames(2);
    EXPECT_EQ(menu.GetState(), BattleOptionsMenu::kState_SyncStep);
    EXPECT_EQ(menu.m_nextPlayer, 0);
    EXPECT_EQ(Shown(BattleOptionsMenu::kPrompt_Join), "Join 1 (1)");
    EXPECT_FALSE(menu.m_prompts[BattleOptionsMenu::kPrompt_Back]->IsVisible()) << "the first player has no back";
    // A button held for a second on channel 0 claims it for player 1.
    m_sounds->Clear();
    // 80 frames are 1.33 s; even after the cleared first 0.2 s, more than the needed second is
    // left.
    Frames(80, {kA});
    EXPECT_EQ(m_input->GetPlayerChannel(0), 0);
    EXPECT_EQ(menu.m_claimedCount, 1);
    Frames(10);
    // Entry 2 is no joined player: skipped with a sound; player 3 is asked.
    EXPECT_EQ(m_sounds->Count(BattleOptionsMenu::kBackSound), 1);
    EXPECT_EQ(menu.m_nextPlayer, 2);
    EXPECT_EQ(Shown(BattleOptionsMenu::kPrompt_Join), "Join 3 (3)");
    EXPECT_TRUE(menu.m_prompts[BattleOptionsMenu::kPrompt_Back]->IsVisible());
    EXPECT_TRUE(menu.m_prompts[BattleOptionsMenu::kPrompt_LeaveGame]->IsVisible());
    // A forced channel claims without a button: 20 frames are a third of a second, too short for a
    // hold. No joined entry follows, so the menu then closes by itself.
    menu.m_forcedChannel = 3;
    Frames(20);
    EXPECT_EQ(m_input->GetPlayerChannel(2), 3);
    EXPECT_EQ(menu.GetState(), BattleOptionsMenu::kState_Closed);
    EXPECT_EQ(menu.m_prompts[BattleOptionsMenu::kPrompt_Join], nullptr) << "the sync page went with the close";
}

TEST_F(BattleOptionsMenuTest, AHoldLetGoBeforeASecondBindsNothingAndTheMeterFallsBack) {
    BattleOptionsMenu& menu = Open(BattleOptionsMenu::kState_SyncSetup);
    const int32_t before = m_input->GetPlayerChannel(0);
    Frames(14);  // past the cleared first 0.2 s
    // 54 frames hold the button for 0.9 s, which puts the meter between the two bounds below,
    // short of a claim.
    Frames(54, {kA});
    ASSERT_NE(menu.m_meter, nullptr);
    EXPECT_GT(menu.m_meter->m_value, 0.8f);
    EXPECT_LT(menu.m_meter->m_value, 1.0f);
    // Five frames are 0.08 s, so the meter must fall much faster than it fills.
    Frames(5);
    EXPECT_LT(menu.m_meter->m_value, 0.1f);
    EXPECT_EQ(menu.m_claimedCount, 0);
    EXPECT_EQ(m_input->GetPlayerChannel(0), before);
    EXPECT_EQ(menu.GetState(), BattleOptionsMenu::kState_SyncStep);
}

// No pad was used lately: the keyboard is the candidate, as channel 15, its longest-held key filling the meter.
TEST_F(BattleOptionsMenuTest, AKeyHeldASecondClaimsTheKeyboardsChannel) {
    BattleOptionsMenu& menu = Open(BattleOptionsMenu::kState_SyncSetup, {1, 1});
    // Frames would mark channel 0 as just used and make the pad the candidate again, so this loop
    // leaves all sixteen channels idle and holds no pad button.
    const auto keyFrames = [&](int count) {
        for (int i = 0; i < count; ++i) {
            for (int c = 0; c < 16; ++c) m_input->GetDevice()->m_idleTime[c] = 50.0f;
            Key(kHeldKey, true);
            Input({});
            m_menu->Update(kStep);
        }
    };
    Frames(14);  // past the cleared first 0.2 s
    // 31 frames are 0.52 s, inside the two frames of tolerance around one half. The second run
    // brings the hold to 62 frames, 1.03 s, just past the claim.
    keyFrames(31);
    ASSERT_NE(menu.m_meter, nullptr);
    EXPECT_NEAR(menu.m_meter->m_value, 0.5f, 2.0f * kStep) << "the key's half second";
    EXPECT_EQ(menu.m_claimedCount, 0);
    keyFrames(31);
    Key(kHeldKey, false);
    EXPECT_EQ(m_input->GetPlayerChannel(0), qzController::kKeyboardChannel);
    ASSERT_EQ(menu.m_claimedCount, 1);
    EXPECT_EQ(menu.m_claimed[0], qzController::kKeyboardChannel);
    Frames(10);
    EXPECT_EQ(menu.m_nextPlayer, 1) << "player 2 is asked after the claim's tenth of a second";
    EXPECT_EQ(Shown(BattleOptionsMenu::kPrompt_Join), "Join 2 (2)");
}

TEST_F(BattleOptionsMenuTest, PlayerOnesBackUndoesTheClaimAndSelectRecordsTheFinish) {
    BattleOptionsMenu& menu = Open(BattleOptionsMenu::kState_SyncSetup, {1, 1});
    Frames(2);
    Frames(80, {kA});
    Frames(20);
    ASSERT_EQ(menu.m_nextPlayer, 1);
    m_sounds->Clear();
    // B comes from channel 0, which player 1 has just claimed. The asked player and the claimed
    // count must step back together, so that the claim can be made again below.
    Frames(1, {kB});
    Frames(2);
    EXPECT_EQ(m_sounds->Count(BattleOptionsMenu::kBackSound), 1);
    EXPECT_EQ(menu.m_nextPlayer, 0);
    EXPECT_EQ(menu.m_claimedCount, 0);
    EXPECT_EQ(Shown(BattleOptionsMenu::kPrompt_Join), "Join 1 (1)");

    Frames(80, {kA});
    // Player 1's channel holds select while player 2 is asked. The finish is recorded, but the
    // page stays in its step with the button down.
    Frames(20, {kSelect});
    EXPECT_EQ(menu.m_finishedAt, 1);
    EXPECT_EQ(menu.GetState(), BattleOptionsMenu::kState_SyncStep) << "select holds the step";
}

TEST_F(BattleOptionsMenuTest, TheOptionsPagesCloseItemAndBackBothClose) {
    for (bool viaBack : {false, true}) {
        BattleOptionsMenu& menu = Open(BattleOptionsMenu::kState_Options);
        Frames(2);
        ASSERT_EQ(menu.GetState(), BattleOptionsMenu::kState_Options);
        m_sounds->Clear();
        if (viaBack) {
            menu.OnBack(0);
        } else {
            // Value 2 is tried first and must stay silent; otherwise the single sound counted
            // below would not prove that the close item made it.
            menu.OnAccept(2);
            EXPECT_EQ(m_sounds->Count(BattleOptionsMenu::kBackSound), 0) << "only value 3 acts";
            menu.OnAccept(BattleOptionsMenu::kCloseValue);
        }
        Frames(1);
        EXPECT_EQ(m_sounds->Count(BattleOptionsMenu::kBackSound), 1);
        EXPECT_EQ(menu.GetState(), BattleOptionsMenu::kState_Closed);
    }
}

}  // namespace battle_options_menu_test
