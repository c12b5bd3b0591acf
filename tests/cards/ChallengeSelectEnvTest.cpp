// The challenge select screen and its confirmation window: tabs by finished campaign, the list's key repeat and
// bump, a first clear's celebration and save, the total line, and the window's states.
#include "cards/ChallengeSelectEnv.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "cards/ChallengeConfirmWindow.h"
#include "cards/ChallengeRunner.h"
#include "combat/SparkleComponent.h"
#include "fixture/qzHudManifest.h"
#include "game/Game.h"
#include "hud/InterfaceRig.h"
#include "save/SaveData.h"
#include "save/SaveManager.h"
#include "tables/GameState.h"
#include "qzAnimComponent.h"
#include "qzTextComponent.h"
#include "support/qzStateRequest.h"

namespace challenge_select_test {

// Used both ways: as the previous state it makes the screen act as if just left by this row's
// challenge, and as the pending state it proves that confirming row 0 asks for that challenge.
constexpr int32_t kFirstRowState = 63;  // the first row of the armoured hero's list

// The open tab, the scroll and selection of each tab and the newly cleared challenge are globals
// that outlive a screen. That lets a test close a screen and open another that resumes from them,
// and it is why TearDown has to clear them.
class ChallengeSelectTest : public InterfaceRig {
protected:
    void SetUp() override {
        InterfaceRig::SetUp();
        m_savedGlobal = SaveData::GetGlobalBlock();
        m_savedPrevious = qzWorldManager::s_previousState;
        m_savedEdition = Installation::GetEdition();
        Game::SetEdition(0);
        // Coming from the title is the default. Tests that need a return from a challenge
        // overwrite this before Open.
        qzWorldManager::s_previousState = GAMESTATE_MENU_TITLE;
        m_folder->Write(SparkleComponent::kBank, fixture::WriteAnb(fixture::StripBank({{SparkleComponent::kSequence, 2}})));
    }
    void TearDown() override {
        // The screen goes first, while the rig and the globals it was built on are still in place.
        m_screen.reset();
        // Some tests end with a state change still pending, which would otherwise leak into the
        // next test.
        DropStateRequest();
        s_newlyClearedChallenge = -1;
        s_challengeTab = 0;
        for (int32_t& v : s_challengeScroll) v = 0;
        for (int32_t& v : s_challengeSelection) v = 0;
        SaveData::GetGlobalBlock() = m_savedGlobal;
        Game::SetEdition(m_savedEdition);
        qzWorldManager::s_previousState = m_savedPrevious;
        InterfaceRig::TearDown();
    }
    // The argument is a bit mask: 1 opens the tab of campaign 0, and 1 | 2 adds campaign 1. The
    // assignment builds the new screen before destroying the old one, so a test that reopens
    // resets m_screen first to keep the two from overlapping.
    ChallengeSelectEnv& Open(uint32_t campaignsCleared) {
        SaveData::GetGlobalBlock().uCampaignsCleared = campaignsCleared;
        m_screen = std::make_unique<ChallengeSelectEnv>();
        return *m_screen;
    }
    // One update with exactly these buttons down. Passing the same button in successive frames
    // holds it, and an empty list releases it, so a second press needs an empty frame between.
    void Frame(std::initializer_list<int> buttons, float dt = kStep) {
        Input(buttons);
        m_screen->Update(dt);
    }
    // Steps until the summed time reaches the given seconds, so the last step may run slightly
    // past it.
    void Frames(float seconds, std::initializer_list<int> buttons = {}) {
        for (float t = 0.0f; t < seconds; t += kStep) Frame(buttons);
    }
    // Needs a list to exist: with no finished campaign GetPanel returns null, and this must not be
    // called.
    ChallengeListPanel& Panel() { return *m_screen->GetPanel(); }
    static std::string Text(const qzTextComponent* text) { return text->m_renderObject.GetText(); }

    std::unique_ptr<ChallengeSelectEnv> m_screen;
    SaveGlobalBlock m_savedGlobal;
    int32_t m_savedPrevious = 0;
    int32_t m_savedEdition = 0;
};

TEST_F(ChallengeSelectTest, OneFinishedCampaignHasOneTabNoArrowsNoTotalAndIgnoresLeftAndRight) {
    ChallengeSelectEnv& screen = Open(1);
    EXPECT_EQ(screen.GetTabCount(), 1u);
    EXPECT_EQ(screen.GetArrows(), nullptr);
    EXPECT_EQ(screen.GetTotal(), nullptr);
    EXPECT_FLOAT_EQ(screen.GetSubtitle()->m_position.y, -10.72f);
    ChallengeListPanel* panel = screen.GetPanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->m_campaign, 0);
    EXPECT_EQ(Text(screen.GetSubtitle()), "0/" + std::to_string(panel->m_rowCount) + " 0%");
    Frame({kRight});
    Frame({});
    Frame({kLeft});
    // The same pointer shows that the list was left alone, not rebuilt for the same campaign.
    EXPECT_EQ(screen.GetPanel(), panel);
    EXPECT_EQ(s_challengeTab, 0u);
    EXPECT_EQ(m_sounds->Count(ChallengeSelectEnv::kSound_Tab), 0);

    // With no finished campaign the list is empty and back still leads to the title.
    m_screen.reset();
    ChallengeSelectEnv& empty = Open(0);
    EXPECT_EQ(empty.GetTabCount(), 0u);
    EXPECT_EQ(empty.GetPanel(), nullptr);
    // There is no list to take the press, and the screen must get through the frame without one.
    Frame({kDown});
    Frame({kB});
    EXPECT_EQ(qzWorldManager::s_pendingState, GAMESTATE_MENU_TITLE);
}

TEST_F(ChallengeSelectTest, HeldDownRepeatsAfterItsDelayAndTheLastRowBumps) {
    Open(1);
    std::vector<int32_t> seen;
    for (int i = 0; i < 5; ++i) {
        Frame({kDown}, 0.125f);
        seen.push_back(Panel().Selection());
    }
    // Frames are 0.125 s long. The press moves at once to row 1, the next two held frames do
    // nothing, and the fourth, 0.375 s after the press, starts the repeat: rows 2 and 3. That
    // makes three moves and three sounds.
    EXPECT_EQ(seen, (std::vector<int32_t>{1, 1, 1, 2, 3}));
    EXPECT_EQ(m_sounds->Count(ChallengeListPanel::kSound_Move), 3);
    // Reaching the fifth shown row scrolls the list one row.
    Frame({}, 0.125f);
    Frame({kDown});
    EXPECT_EQ(Panel().Selection(), 4);
    EXPECT_TRUE(Panel().IsBusy());
    Frame({kDown});
    EXPECT_EQ(s_challengeScroll[0], 1);
    EXPECT_EQ(Panel().Selection(), 4) << "no move while the list scrolls";
    Frames(0.25f);
    EXPECT_FALSE(Panel().IsBusy());

    const int32_t last = int32_t(Panel().m_rowCount) - 1;
    m_screen.reset();
    qzWorldManager::s_previousState = kFirstRowState;  // back from a challenge: the row is kept
    s_challengeSelection[0] = last;
    // Puts the last row fourth from the top of the view, the same place row 4 has above with a
    // scroll of 1.
    s_challengeScroll[0] = last - 3;
    Open(1);
    Frame({kDown});
    EXPECT_EQ(Panel().Selection(), last);
    EXPECT_EQ(m_sounds->Count(ChallengeListPanel::kSound_Bump), 1);
}

TEST_F(ChallengeSelectTest, AFirstClearCelebratesItsRowForTwoSecondsThenShowsGoldAndSavesOnce) {
    qzWorldManager::s_previousState = kFirstRowState;
    const ChallengeEntry& entry = kChallengeEntries[0];
    SaveData::SetChallengeCleared(uint32_t(entry.m_campaign), uint64_t(entry.m_slot));
    s_newlyClearedChallenge = 0;
    // Zeroed so that a value above zero after Open can only come from a save made by opening the
    // screen.
    SaveManager::Get()->m_indicatorTimer = 0.0f;
    Open(1);
    EXPECT_GT(SaveManager::Get()->m_indicatorTimer, 0.0f) << "the new bit is saved";
    // Opening consumes the mark, so the second Open below finds nothing to celebrate.
    EXPECT_EQ(s_newlyClearedChallenge, -1);
    ChallengeMedalHud* row = Panel().Row(0);
    ASSERT_NE(row, nullptr);
    Frame({});
    EXPECT_EQ(Panel().GetState(), ChallengeListPanel::kState_Celebrate);
    // The clear is already in the save, but the medal holds its uncleared frame until the
    // celebration ends. Frame 1 is the cleared look.
    EXPECT_EQ(row->m_pMedal->GetFrameIndex(), 0u);
    EXPECT_TRUE(Panel().IsBusy());
    // Stops just short of the two seconds; the 0.2 s further down crosses them.
    Frames(1.9f);
    EXPECT_FALSE(row->IsGold());
    EXPECT_GE(m_sounds->Count(ChallengeListPanel::kSound_Sparkle), 9);
    Frames(0.2f);
    EXPECT_TRUE(row->IsGold());
    EXPECT_EQ(m_sounds->Count(ChallengeListPanel::kSound_Gold), 1);
    EXPECT_EQ(row->m_pText->m_renderObject.m_colour, Panel().m_highlightColour);
    EXPECT_EQ(Panel().GetState(), ChallengeListPanel::kState_Rest);

    // Cleared again: no celebration, the medal already shows the clear.
    m_screen.reset();
    SaveManager::Get()->m_indicatorTimer = 0.0f;
    Open(1);
    Frame({});
    EXPECT_EQ(Panel().GetState(), ChallengeListPanel::kState_Rest);
    EXPECT_EQ(Panel().Row(0)->m_pMedal->GetFrameIndex(), 1u);
    EXPECT_EQ(SaveManager::Get()->m_indicatorTimer, 0.0f);
}

TEST_F(ChallengeSelectTest, TheTotalLineCountsClearsOutsideItsCampaignsAndCanPassAHundredPercent) {
    uint32_t counted = 0;
    for (const ChallengeEntry& entry : kChallengeEntries) {
        SaveData::SetChallengeCleared(uint32_t(entry.m_campaign), uint64_t(entry.m_slot));
        // Campaigns 0 and 1 are the two whose tabs are open below. Every entry is cleared, but
        // only theirs make up the divisor.
        if (entry.m_campaign <= 1) ++counted;
    }
    ChallengeSelectEnv& screen = Open(1 | 2);
    EXPECT_EQ(screen.GetTabCount(), 2u);
    ASSERT_NE(screen.GetArrows(), nullptr);
    ASSERT_NE(screen.GetTotal(), nullptr);
    // Whole-number division, rounding down: 30 clears over 20 counted rows would read 150%.
    const uint32_t percent = kChallengeEntryCount * 100 / counted;
    EXPECT_GT(percent, 100u);
    EXPECT_EQ(Text(screen.GetTotal()), "Total " + std::to_string(kChallengeEntryCount) + "/" + std::to_string(counted) +
                                           " " + std::to_string(percent) + "%");
    // Right slides the next campaign's list in.
    ChallengeListPanel* first = screen.GetPanel();
    Frame({kRight});
    EXPECT_EQ(s_challengeTab, 1u);
    EXPECT_NE(screen.GetPanel(), first);
    EXPECT_EQ(screen.GetPanel()->m_campaign, 1);
    // The old list is still alive here, leaving to the left, while GetPanel already returns the
    // new one.
    EXPECT_EQ(first->NextState(), ChallengeListPanel::kState_OutLeft);
    EXPECT_EQ(screen.GetArrows()->m_tab, 1u);
}

TEST_F(ChallengeSelectTest, TheWindowTakesInputOnlyOnceOpenBackClosesItAndConfirmStartsTheChallenge) {
    Open(1);
    Frame({kA});
    ChallengeConfirmWindow* window = Panel().m_pPrompt;
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->m_state, ChallengeConfirmWindow::kState_Opening);
    // Confirm held while it opens does nothing.
    int frames = 0;
    while (window->m_state == ChallengeConfirmWindow::kState_Opening && frames++ < 120) Frame({kA});
    EXPECT_EQ(window->m_state, ChallengeConfirmWindow::kState_Waiting);
    // The button was down in the very frame that reached the waiting state, and still no challenge
    // was requested.
    EXPECT_EQ(qzWorldManager::s_pendingState, qzWorldManager::kNoState);
    EXPECT_EQ(m_sounds->Count(ChallengeConfirmWindow::kSound_Open), 1);
    EXPECT_FLOAT_EQ(window->m_descriptionPosition.y, 3.2f);

    Frame({kB});
    EXPECT_EQ(m_sounds->Count(ChallengeConfirmWindow::kSound_Back), 1);
    EXPECT_EQ(window->m_state, ChallengeConfirmWindow::kState_Closing);
    EXPECT_EQ(qzWorldManager::s_pendingState, qzWorldManager::kNoState) << "back closes the window, not the screen";
    frames = 0;
    while (Panel().m_pPrompt && frames++ < 120) Frame({});
    // The panel drops its pointer once the window has closed, so the local one must be fetched
    // again before further use.
    EXPECT_EQ(Panel().m_pPrompt, nullptr);
    EXPECT_FALSE(Panel().IsBusy());

    // A title of two lines moves the description one unit down.
    m_screen.reset();
    // Written before Open so that the new screen finds it. The key belongs to the first row, and
    // the line break turns 3.2 into 2.2 below.
    WriteMenuStrings({{"challenge_10", "A Short\nWalk"}});
    Open(1);
    Frame({kA});
    window = Panel().m_pPrompt;
    ASSERT_NE(window, nullptr);
    frames = 0;
    while (window->m_state == ChallengeConfirmWindow::kState_Opening && frames++ < 120) Frame({});
    EXPECT_FLOAT_EQ(window->m_descriptionPosition.y, 2.2f);
    // The button was released while the window opened, so this counts as a new press.
    Frame({kA});
    EXPECT_EQ(m_sounds->Count(ChallengeConfirmWindow::kSound_Confirm), 1);
    EXPECT_EQ(window->m_state, ChallengeConfirmWindow::kState_Starting);
    EXPECT_EQ(qzWorldManager::s_pendingState, kFirstRowState);
}

}  // namespace challenge_select_test
