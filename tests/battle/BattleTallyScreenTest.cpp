// The versus tally on the interface rig, with the kit's battle tables, fighter, theatre and herald banks and a
// battle session filled by each test: the categories counted after each kind of battle, team totals, the
// pedestals, the press that finishes a count, the winner lines, the best statistics and the way out.
#include "battle/BattleTallyScreen.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "battle/BattleManager.h"
#include "fixture/qzBattleManifest.h"
#include "fixture/qzDemoScreensWriter.h"
#include "hud/InterfaceRig.h"
#include "hud/PaletteBlink.h"
#include "tables/GameState.h"
#include "qzAnimComponent.h"
#include "qzTextComponent.h"
#include "qzWorldManager.h"
#include "support/qzStateRequest.h"

namespace battle_tally_screen_test {

// One slot's figures at the end of a battle: {2, 1, 0, 0, 1} is two KOs, one death, no gems, no
// damage and a win. The winner field is a flag, not a slot number, and several slots may set it.
struct Results {
    int32_t kos, deaths, gems, damage, winner;
};

// Each test fills the battle session through Open, which then builds the screen from it, and steps
// the screen with Frames or RunTo. The session, the world state and the pending state request are
// static, so they are cleared or put back around each test; otherwise one test's slots or request
// would reach the next.
class BattleTallyScreenTest : public PaletteInterfaceRig {
protected:
    void SetUp() override {
        PaletteInterfaceRig::SetUp();
        for (const auto& [path, bytes] : fixture::BattleFiles()) m_folder->Write(path, bytes);
        WriteMenuStrings({{"stageTally_Results", "Results"},
                          {"stageTally_KO", "KOs"},
                          {"stageTally_LivesRemaining", "Lives"},
                          {"stageTally_GoldCollected", "Gems"},
                          {"stageTally_Winner", "Winner"},
                          {"battle_draw", "Draw"},
                          {"menu_player_short", "P%i"},
                          {"battle_tally_stat_ko", "KO"},
                          {"battle_tally_stat_deaths", "Deaths"},
                          {"battle_tally_stat_damage", "Damage"},
                          {"battle_tally_stat_gems", "Gems"},
                          {"battle_tally_stat_food", "Food"}});
        m_savedState = qzWorldManager::s_currentState;
        qzWorldManager::s_currentState = GAMESTATE_BATTLE_TALLY;  // the heralds' bank follows the state
        BattleManager::ResetSession();
        DropStateRequest();
    }
    void TearDown() override {
        // The screen goes before the session is reset and its tables released, so it does not
        // outlive the data it was built from.
        m_screen.reset();
        DropStateRequest();
        BattleManager::ResetSession();
        BattleManager::ReleaseTables(BattleManager::s_session);
        qzWorldManager::s_currentState = m_savedState;
        PaletteInterfaceRig::TearDown();
    }
    // A battle of the given mode whose slots end with these results (an empty list: nobody played).
    BattleTallyScreen& Open(int32_t mode, std::vector<Results> slots, std::vector<int32_t> teams = {},
                            int32_t stock = 3) {
        // Only the listed slots are written and the rest keep what ResetSession left, so a test
        // that opens twice must reset in between. Without a team list everyone is on team 0, yet
        // each slot is still counted alone.
        BattleSession& s = BattleManager::s_session;
        s.nBattleMode = mode;
        s.nStockCount = stock;
        for (size_t slot = 0; slot < slots.size(); ++slot) {
            s.nPlayerCharacter[slot] = fixture::kBattleGenericEntry;
            s.nPlayerTeam[slot] = slot < teams.size() ? teams[slot] : 0;
            s.nKOs[slot] = slots[slot].kos;
            s.nDeaths[slot] = slots[slot].deaths;
            s.nGems[slot] = slots[slot].gems;
            s.nDamage[slot] = slots[slot].damage;
            s.nWinner[slot] = slots[slot].winner;
        }
        // Built last, because the first category, the best first value and the best flags are
        // already worked out from the session when the constructor returns.
        m_screen = std::make_unique<BattleTallyScreen>();
        return *m_screen;
    }
    void Frames(int count, std::initializer_list<int> buttons = {}) {
        for (int i = 0; i < count; ++i) {
            Input(buttons);
            m_screen->Update(kStep);
        }
    }
    // Returns the frames taken, 0 if the screen is already in the state; to reach a state a second
    // time, run to another one first. The default limit of 1200 frames is 20 s. Passing it only
    // records a failure, as ASSERT cannot be used in a function that returns a value.
    int RunTo(int32_t state, int limit = 60 * 20) {
        int frames = 0;
        while (m_screen->GetState() != state && frames < limit) {
            Frames(1);
            ++frames;
        }
        EXPECT_EQ(m_screen->GetState(), state) << "not reached in " << limit << " frames";
        return frames;
    }
    std::string Shown(const qzTextComponent* text) const { return text->m_renderObject.GetText(); }
    // A blink of the slot colour, toward white and white runs on the text.
    bool Blinks(const qzTextComponent* text) const {
        // A blink belongs to the text that is its owner. The type is tested before the cast, since
        // the list may hold other components, and the step time is compared exactly, so it must be
        // set as 0.2f.
        bool found = false;
        m_screen->GetComponents().ForEach([&](qzComponent* component) {
            if (!component->IsType(PaletteBlink::StaticTypeId())) return;
            const auto* blink = static_cast<PaletteBlink*>(component);
            found = found || (blink->m_owner == text && blink->m_colourCount == 3 && blink->m_stepTime == 0.2f &&
                              blink->m_colours[2] == 0xFFFFFFFFu);
        });
        return found;
    }

    static constexpr int32_t kGems = BattleSession::kBattleModeGems;
    static constexpr int32_t kStock = BattleSession::kBattleModeStock;
    std::unique_ptr<BattleTallyScreen> m_screen;
    int32_t m_savedState = 0;
};

TEST_F(BattleTallyScreenTest, AGemBattleCountsOnlyGemsAndTeamMembersShowTheirTeamsTotal) {
    // Teams {0, 1, 1, 0}: slots 0 and 3 hold 5 + 2, slots 1 and 2 hold 4 + 1.
    BattleTallyScreen& screen = Open(kGems, {{0, 0, 5, 0, 1}, {0, 0, 4, 0, 0}, {0, 0, 1, 0, 0}, {0, 0, 2, 0, 1}},
                                     {0, 1, 1, 0});
    EXPECT_EQ(screen.m_currentCategory, BattleTallyScreen::kCategory_Gems);
    RunTo(BattleTallyScreen::kState_Result);
    const int32_t expected[4] = {7, 5, 5, 7};
    for (int slot = 0; slot < 4; ++slot) {
        EXPECT_EQ(screen.m_totals[slot], expected[slot]) << "slot " << slot;
        EXPECT_NE(Shown(screen.m_countTexts[slot]).find(std::to_string(expected[slot])), std::string::npos);
        EXPECT_NE(Shown(screen.m_countTexts[slot]).find("gemIcon"), std::string::npos);
    }
    // The team's pedestal stands full, the other at 5 / 7.
    EXPECT_FLOAT_EQ(screen.m_pedestalFraction[0], 1.0f);
    EXPECT_NEAR(screen.m_pedestalFraction[1], 5.0f / 7.0f, 1e-5f);
    // Team colours: the flags of slots 0 and 3 are the first player's, of 1 and 2 the second's.
    EXPECT_TRUE(screen.m_flags[3]->IsSequence("P1Flag"));
    EXPECT_TRUE(screen.m_flags[2]->IsSequence("P2Flag"));
    RunTo(BattleTallyScreen::kState_Winner);
    EXPECT_EQ(screen.m_currentCategory, 3);
    // The stock battle's statistics line of gems stays; every slot has five lines.
    EXPECT_NE(screen.m_statLabels[0][BattleTallyScreen::kStat_Gems], nullptr);
}

TEST_F(BattleTallyScreenTest, AStockBattleCountsKnockOutsThenLivesLeftAndThePedestalsAddBoth) {
    BattleTallyScreen& screen = Open(kStock, {{2, 1, 0, 0, 1}, {1, 3, 0, 0, 0}});
    EXPECT_EQ(screen.m_currentCategory, BattleTallyScreen::kCategory_KOs);
    // Known before the first frame: the larger of the KO counts 2 and 1. It is the divisor for the
    // pedestal heights below.
    EXPECT_EQ(screen.m_bestFirstValue, 2);
    RunTo(BattleTallyScreen::kState_Result);
    EXPECT_EQ(screen.m_totals[0], 2);
    EXPECT_EQ(screen.m_totals[1], 1);
    RunTo(BattleTallyScreen::kState_Count);
    EXPECT_EQ(screen.m_currentCategory, BattleTallyScreen::kCategory_Lives);
    RunTo(BattleTallyScreen::kState_Result);
    // Lives: 3 - 1 and 3 - 3, shown with a heart.
    EXPECT_EQ(screen.m_totals[0], 4);
    EXPECT_EQ(screen.m_totals[1], 1);
    EXPECT_NE(Shown(screen.m_countTexts[0]).find("heartIcon"), std::string::npos);
    // The text shows the 2 lives counted in this category, while m_totals holds the running sum of
    // 4.
    EXPECT_NE(Shown(screen.m_countTexts[0]).find(">2"), std::string::npos);
    // (2 + 2) / 2 and (1 + 0) / 2 of the best first value, held within 0..1.
    EXPECT_FLOAT_EQ(screen.m_pedestalFraction[0], 1.0f);
    EXPECT_FLOAT_EQ(screen.m_pedestalFraction[1], 0.5f);
    // Heights scale by 6.6 from a base of -9: one half gives 3.3 - 9 - 2 = -7.7 for the pedestal
    // and -5.9 for the fighter, who stays 1.8 above it.
    EXPECT_NEAR(screen.m_pedestals[1]->m_position.y, 0.5f * 6.6f - 9.0f - 2.0f, 1e-4f);
    EXPECT_NEAR(screen.m_fighters[1]->m_position.y, 0.5f * 6.6f - 9.0f - 0.2f, 1e-4f);
    RunTo(BattleTallyScreen::kState_Winner);
    EXPECT_EQ(screen.m_statLabels[0][BattleTallyScreen::kStat_Gems], nullptr) << "no gems line after a stock battle";
}

TEST_F(BattleTallyScreenTest, APressDuringACountFinishesEveryCountAtOnce) {
    BattleTallyScreen& screen = Open(kGems, {{0, 0, 40, 0, 1}, {0, 0, 25, 0, 0}});
    RunTo(BattleTallyScreen::kState_Count);
    Frames(30);  // 0.5 s: still counting
    EXPECT_EQ(screen.GetState(), BattleTallyScreen::kState_Count);
    EXPECT_EQ(screen.m_countFinished[0], 0);
    // One frame of A ends the counts of both slots, and the totals jump to the full 40 and 25, so
    // no gems are lost. The state itself follows one frame later.
    Frames(1, {kA});
    EXPECT_EQ(screen.m_countFinished[0], 1);
    EXPECT_EQ(screen.m_countFinished[1], 1);
    EXPECT_EQ(screen.m_totals[0], 40);
    EXPECT_EQ(screen.m_totals[1], 25);
    Frames(1);
    EXPECT_EQ(screen.GetState(), BattleTallyScreen::kState_Result);
}

TEST_F(BattleTallyScreenTest, TheWinnerLineNamesOneWinnerEveryWinnerOrADraw) {
    struct Case {
        std::vector<int32_t> winners;
        std::string line;
        int32_t slot;
    };
    // Spaces and line breaks are part of the expected text: a single winner stays on the same
    // line, several go on a new line with a space after each name. Slot 1 shows as P2, as the
    // names count from one.
    const Case cases[] = {
        {{0, 1}, "Winner P2", 1},
        {{1, 0, 1}, "Winner \nP1 P3 ", BattleTallyScreen::kNoWinner},
        {{0, 0}, "Draw\n", BattleTallyScreen::kNoWinner},
    };
    for (const Case& c : cases) {
        std::vector<Results> slots;
        // Everyone gets one gem, so the line can only come from the winner flags.
        for (int32_t w : c.winners) slots.push_back({0, 0, 1, 0, w});
        BattleTallyScreen& screen = Open(kGems, slots);
        RunTo(BattleTallyScreen::kState_Winner);
        EXPECT_EQ(Shown(screen.m_resultText), c.line);
        EXPECT_EQ(screen.m_winnerSlot, c.slot);
        for (size_t slot = 0; slot < slots.size(); ++slot) {
            EXPECT_TRUE(screen.m_fighters[slot]->IsSequence(c.winners[slot] ? "celebrate" : "death")) << c.line;
        }
        // The second case fills three slots and the third only two; without the reset, slot 2
        // would still count as a player in the draw.
        m_screen.reset();
        DropStateRequest();
        BattleManager::ResetSession();
    }
}

TEST_F(BattleTallyScreenTest, TheBestStatisticsBlinkMostDamageFewestDeathsAndTiesAllBlink) {
    BattleTallyScreen& screen = Open(kStock, {{1, 2, 0, 10, 1}, {1, 1, 0, 7, 0}, {0, 1, 0, 10, 0}});
    using S = BattleTallyScreen;
    // The most KOs are 1, in slots 0 and 1; the fewest deaths are 1, in slots 1 and 2; the most
    // damage is 10, in slots 0 and 2. Open sets no food, so all three tie on it.
    const uint8_t expected[3][S::kStatCount] = {
        // KO deaths damage gems food
        {1, 0, 1, 0, 1},
        {1, 1, 0, 0, 1},
        {0, 1, 1, 0, 1},
    };
    for (int slot = 0; slot < 3; ++slot) {
        for (int stat = 0; stat < S::kStatCount; ++stat) {
            if (stat == S::kStat_Gems) continue;  // not shown after a stock battle
            EXPECT_EQ(screen.m_bestFlags[slot][stat], expected[slot][stat]) << "slot " << slot << " stat " << stat;
            EXPECT_EQ(Blinks(screen.m_statValues[slot][stat]), expected[slot][stat] == 1) << "slot " << slot;
            EXPECT_EQ(Blinks(screen.m_statLabels[slot][stat]), expected[slot][stat] == 1) << "slot " << slot;
        }
    }
    // Damage counts in halves.
    EXPECT_EQ(Shown(screen.m_statValues[0][S::kStat_Damage]), "5");
    // Lines appear 2 s into the winner state, one lower per line.
    EXPECT_FALSE(screen.m_statValues[0][S::kStat_KOs]->IsVisible());
    RunTo(S::kState_Winner);
    // 121 frames are 2.02 s, just past the delay.
    Frames(121);
    EXPECT_TRUE(screen.m_statValues[0][S::kStat_KOs]->IsVisible());
    EXPECT_NEAR(screen.m_statValues[0][S::kStat_Deaths]->m_position.y, -5.8f, 1e-4f);
    // Food is the fourth line here, two below deaths: with no gems line after a stock battle, it
    // moves up into that place.
    EXPECT_NEAR(screen.m_statValues[0][S::kStat_Food]->m_position.y, -7.8f, 1e-4f);
}

TEST_F(BattleTallyScreenTest, WithNoFirstValuesThePedestalsStandFullAndWithoutInputItLeavesAfter120s) {
    // Nobody has a KO, so the best first value is 0 and cannot serve as a divisor; both pedestals
    // stand full instead.
    BattleTallyScreen& screen = Open(kStock, {{0, 0, 0, 0, 1}, {0, 3, 0, 0, 0}});
    RunTo(BattleTallyScreen::kState_Count);
    Frames(25);
    EXPECT_FLOAT_EQ(screen.m_pedestalFraction[0], 1.0f);
    EXPECT_FLOAT_EQ(screen.m_pedestalFraction[1], 1.0f);
    RunTo(BattleTallyScreen::kState_Winner);
    // 119 s bring no request; 70 more frames make 7210, or 120.2 s in the winner state.
    Frames(60 * 119);
    EXPECT_EQ(qzWorldManager::s_pendingState, qzWorldManager::kNoState);
    Frames(70);
    EXPECT_EQ(qzWorldManager::s_pendingState, BattleTallyScreen::kSetupState);
}

TEST_F(BattleTallyScreenTest, APressLeavesOnlyAfterTwoAndAHalfSecondsOfTheWinner) {
    Open(kGems, {{0, 0, 1, 0, 1}, {0, 0, 0, 0, 0}});
    RunTo(BattleTallyScreen::kState_Winner);
    // 140 frames are 2.33 s and 152 are 2.53 s, either side of the limit. A stays held throughout,
    // so a button still down when the time is up is enough to leave.
    Frames(140, {kA});
    EXPECT_EQ(qzWorldManager::s_pendingState, qzWorldManager::kNoState);
    Frames(12, {kA});
    EXPECT_EQ(qzWorldManager::s_pendingState, BattleTallyScreen::kSetupState);
}

TEST_F(BattleTallyScreenTest, ReachedWithoutABattleItShowsTwoPlayersOfTheFirstEntry) {
    // With no slots filled, the screen makes up players for slots 0 and 1 itself, and the session
    // holds entry 0 for both.
    BattleTallyScreen& screen = Open(kStock, {});
    EXPECT_EQ(screen.m_playerCount, 2);
    EXPECT_EQ(BattleManager::s_session.nPlayerCharacter[0], 0);
    EXPECT_EQ(BattleManager::s_session.nPlayerCharacter[1], 0);
    EXPECT_TRUE(screen.IsPlaying(0) && screen.IsPlaying(1));
    EXPECT_FALSE(screen.IsPlaying(2) || screen.IsPlaying(3));
}

}  // namespace battle_tally_screen_test
