/*
 * Exercises the versus battle manager from the character tables through the stage's points and
 * respawn markers to the end of a round. Everything passes through the one static session: a test
 * fills slots, teams, mode, goal and time limit, StartStage then builds a manager that reads them,
 * and winners, ranks and gems are read back from the same session. So the session and the current
 * world state have to be set before StartStage. Tests of the tables alone load them without a
 * stage. Round tests advance in steps of 1/60 s, and their frame counts leave a little room for
 * rounding in the summed time.
 */
#include <cstring>
#include <set>
#include <string>

#include "battle/BattleFixture.h"
#include "media/PaletteManager.h"
#include "save/SessionManager.h"
#include "support/qzStateRequest.h"
#include "qzSpawnPoint.h"

namespace battle_manager_test {

using fixture::kBattleAlternateBank;
using fixture::kBattleAlternateBankVariant;

class BattleManagerTest : public BattleFixture {
protected:
    // Needed only by tests that start no stage, since starting one loads the tables itself. The
    // fixture's TearDown releases them.
    void LoadTables() { BattleManager::LoadCharacterEntries(Session()); }
    static int32_t Palette(const char* name) { return PaletteManager::Get()->FindIndexByName(name); }
    // The bank, the palette and the base palette of the slot.
    struct Entry {
        std::string bank;
        int32_t palette;
        int32_t base;
    };
    // Not a plain read: a slot whose choice is -1 gets one settled and stored in the session, so
    // the order of calls decides who gets which.
    static Entry EntryOf(int32_t slot) {
        const char* bank = nullptr;
        // The palettes start at -2, so one that the call leaves unset does not pass for a real
        // index.
        Entry out{"", -2, -2};
        BattleManager::GetPlayerCharacterEntry(Session(), slot, &bank, &out.palette, &out.base, false);
        // The bank is copied into a string, with null turned into an empty one, since a
        // std::string may not be built from null.
        out.bank = bank ? bank : "";
        return out;
    }
    // A battle stage whose player points carry these "PLAYERNUM" texts.
    static fixture::LevelDesc StageWithPoints(const std::vector<std::string>& numbers) {
        fixture::LevelDesc level = fixture::BattleStageLevel();
        // Extra points are copies of the first one and surplus points are cut, so each keeps the
        // node's type and needs only its place and number changed.
        level.spawnNodes.resize(numbers.size(), level.spawnNodes.front());
        for (size_t i = 0; i < numbers.size(); ++i) {
            // Level nodes are stored in pixels while the kit's places are in units. A fifth point
            // would share the first one's place.
            level.spawnNodes[i].x = fixture::kBattlePlayerX[i % 4] * fixture::kPixelsPerUnit;
            level.spawnNodes[i].properties = {{"PLAYERNUM", numbers[i]}};
        }
        return level;
    }
};

TEST_F(BattleManagerTest, ChoicesPickABankVariantAndAPaletteAndNeverRepeatWhileOneIsFree) {
    LoadTables();
    // Default choices: the smallest free one, the last when none is.
    Fill({0, 0});
    EXPECT_EQ(BattleManager::GetChoiceCount(Session(), 0), 8) << "two palettes times the bank and its three alternates";
    // Called for its effect on the session: slot 0 settles on choice 0, so slot 1, playing the
    // same entry, has to move on to 1.
    EntryOf(0);
    EntryOf(1);
    EXPECT_EQ(Session().nPlayerChoice[0], 0);
    EXPECT_EQ(Session().nPlayerChoice[1], 1);
    Fill({fixture::kBattleOneChoiceEntry, fixture::kBattleOneChoiceEntry});
    // Fill leaves the choices alone, so those settled above must be set back to -1 to be drawn
    // again.
    Session().nPlayerChoice[0] = Session().nPlayerChoice[1] = -1;
    EntryOf(0);
    EntryOf(1);
    EXPECT_EQ(Session().nPlayerChoice[0], 0);
    EXPECT_EQ(Session().nPlayerChoice[1], 0) << "with a single choice both players share it";

    // The palette runs fastest: with three palettes choice 4 is bank 4 / 3 = 1, the variant, and
    // palette 4 % 3 = 1. With five, choice 8 is again the variant, and palette 8 % 5 = 3, the
    // fourth.
    const struct {
        int32_t entry, choice;
        const char* bank;
        int32_t palette;
    } rows[] = {
        {fixture::kBattleThreePaletteEntry, 0, kBattleAlternateBank, Palette("tq_default")},
        {fixture::kBattleThreePaletteEntry, 2, kBattleAlternateBank, Palette("tqFancy")},
        {fixture::kBattleThreePaletteEntry, 4, kBattleAlternateBankVariant, Palette("tqMagic")},
        {fixture::kBattleFivePaletteEntry, 8, kBattleAlternateBankVariant, 539},
    };
    EXPECT_EQ(BattleManager::GetChoiceCount(Session(), fixture::kBattleThreePaletteEntry), 6);
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << "entry " << row.entry << " choice " << row.choice);
        // Slot 1 plays another entry, so its choice cannot compete with the one set for slot 0.
        Fill({row.entry, 0});
        Session().nPlayerChoice[0] = row.choice;
        const Entry entry = EntryOf(0);
        EXPECT_EQ(entry.bank, row.bank);
        EXPECT_EQ(entry.palette, row.palette);
        // The base palette stays the same whichever palette the choice picks.
        EXPECT_EQ(entry.base, Palette("tq_default"));
    }
}

TEST_F(BattleManagerTest, ARandomSlotTakesAnEnabledEntryOtherThanTheRandomOneAndAFreeChoice) {
    LoadTables();
    ASSERT_TRUE(Session().bEntryEnabled[BattleSession::kRandomEntry]) << "the random entry is enabled in the kit";
    ASSERT_FALSE(Session().bEntryEnabled[fixture::kBattleDisabledEntry]);
    std::set<int32_t> seen;
    for (uint32_t seed = 1; seed <= 200; ++seed) {
        // A fixed seed for each round keeps the 200 draws repeatable.
        g_random.Seed(seed);
        Fill({BattleSession::kRandomEntry, 0});
        Session().nPlayerChoice[0] = -1;
        // Slot 1 holds choice 0 of entry 0, so a draw of entry 0 for slot 0 has to end on another
        // choice.
        Session().nPlayerChoice[1] = 0;
        BattleManager::ResolveRandomCharacter(Session(), 0);
        // The drawn entry replaces the random one in the session, which is why both slots are
        // filled anew in each round.
        const int32_t entry = Session().nPlayerCharacter[0];
        seen.insert(entry);
        ASSERT_NE(entry, BattleSession::kRandomEntry);
        ASSERT_NE(entry, fixture::kBattleDisabledEntry);
        ASSERT_TRUE(entry >= 0 && entry < fixture::kBattleEntries);
        if (entry == 0) {
            EXPECT_NE(Session().nPlayerChoice[0], 0) << "choice 0 of entry 0 is slot 1's";
        }
    }
    EXPECT_GT(seen.size(), 10u) << "the draw spreads over the entries";
    // With nothing enabled the slot keeps entry 0.
    std::memset(Session().bEntryEnabled, 0, sizeof(Session().bEntryEnabled));
    // Slot 0 still holds the last drawn entry, so it has to be made random again before the call.
    Fill({BattleSession::kRandomEntry, 0});
    BattleManager::ResolveRandomCharacter(Session(), 0);
    EXPECT_EQ(Session().nPlayerCharacter[0], 0);
}

TEST_F(BattleManagerTest, AttributesReadEveryColumnAndAnEmptyCellReadsZero) {
    LoadTables();
    BattleFighterDesc desc;
    BattleManager::ApplyCharacterAttributes(Session(), desc, fixture::kBattleGenericEntry + 1);
    EXPECT_EQ(desc.nHealth, 8);
    // 9.75 and 1.5 are exact in binary and may be compared with ==; the 0.1 further down is not,
    // hence the tolerance there.
    EXPECT_EQ(desc.fWalkSpeed, 9.75f);
    EXPECT_EQ(desc.fAirJumpCount, 1.5f) << "a float, not an integer";
    EXPECT_EQ(desc.fJumpHoldFloat, 0.0f) << "the empty cell";
    EXPECT_EQ(desc.bAirJump, 1);
    // The same desc is used again on purpose: the hold float goes from 0 to this row's 0.1, so the
    // zero came from the empty cell and not from a column that is never read.
    BattleManager::ApplyCharacterAttributes(Session(), desc, 1);
    EXPECT_NEAR(desc.fJumpHoldFloat, 0.1f, 1e-6f);
}

TEST_F(BattleManagerTest, MoreThanSixtyFourEntriesAreCappedAndLogged) {
    // 80 rows are 16 more than the session has entries for.
    fixture::StringTableRecipe big;
    big.columns = {"Anim", "Enable"};
    for (int row = 0; row < 80; ++row) {
        big.rows.push_back("row_" + std::to_string(row));
        big.cells.push_back({std::string(fixture::kBattleGenericBank), std::string("1")});
    }
    // Replaces the kit's entry table in the test's folder, so it must be written before the
    // entries are loaded.
    m_folder->Write(fixture::kBattleEntryTable, fixture::WriteStringTable(big));
    // The zeroed bytes lie directly behind the session, where entries written past its end would
    // show.
    struct Guarded {
        BattleSession session;
        uint8_t after[32] = {};
    };
    auto guarded = std::make_unique<Guarded>();
    BattleManager::LoadCharacterEntries(guarded->session);
    // The last entry that fits is still loaded: the cap drops rows 64 to 79 and none before them.
    EXPECT_TRUE(guarded->session.bEntryEnabled[BattleSession::kMaxEntries - 1]);
    for (uint8_t byte : guarded->after) EXPECT_EQ(byte, 0) << "nothing is written past the 64 entries";
    // This session is the test's own, and the fixture's TearDown releases only the shared one.
    BattleManager::ReleaseTables(guarded->session);
}

TEST_F(BattleManagerTest, TheStageRowsGiveTheGoalAndTheTimeAndTeamsRaiseTheGoal) {
    // A time limit of 0 takes the stage row's minutes, while a set one wins, as in the last case:
    // 0.25 minutes, with the goal of 5 still from the row. Teams raise the goal of the plains from
    // 5 to 7. Four slots all on team 2 count as no teams and keep 5.
    const struct {
        const char* name;
        int32_t state;
        std::vector<int32_t> teams;
        float timeLimit;
        int32_t goal;
        float minutes;
    } rows[] = {
        {"plains with teams", GAMESTATE_BATTLE_PLAINS, {0, 1, 0, 1}, 0.0f, 7, 1.5f},
        {"plains without", GAMESTATE_BATTLE_PLAINS, {2, 2, 2, 2}, 0.0f, 5, 1.5f},
        {"village with teams", GAMESTATE_BATTLE_VILLAGE, {0, 1, 0, 1}, 0.0f, 15, 2.0f},
        {"battle gym", GAMESTATE_BATTLE_GYM, {}, 0.0f, 10, 2.0f},
        {"set time", GAMESTATE_BATTLE_PLAINS, {}, 0.25f, 5, 0.25f},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The current state picks the stage's row, so it is set before the stage starts.
        qzWorldManager::s_currentState = row.state;
        const int32_t g = fixture::kBattleGenericEntry;
        Fill({g, g, g, g}, row.teams);
        // Zero asks for the goal of the stage's row.
        Session().nGemGoal = 0;
        Session().fTimeLimit = row.timeLimit;
        StartStage();
        EXPECT_EQ(Manager()->m_gemGoal, row.goal);
        EXPECT_EQ(Manager()->m_timeLimit, row.minutes);
        EXPECT_TRUE(Manager()->m_timerText.IsVisible());
        // True only for the row with everybody on team 2; the manager then sets all teams back to
        // 0.
        if (row.teams.size() == 4 && row.teams[0] == row.teams[1]) {
            for (int32_t slot = 0; slot < 4; ++slot) EXPECT_EQ(Session().nPlayerTeam[slot], 0);
        }
    }
}

TEST_F(BattleManagerTest, APointNobodyPlaysGetsAnIdleStandInAndBadPointsAreLeftOut) {
    const int32_t g = fixture::kBattleGenericEntry;
    Fill({g, g});
    // Three points for two playing slots: the point numbered 2 has nobody to play it.
    StartStage(StageWithPoints({"0", "1", "2"}));
    for (int32_t slot = 0; slot < 2; ++slot) {
        ASSERT_NE(Fighter(slot), nullptr);
        EXPECT_NE(Fighter(slot)->GetState(), Player::kStateDroppedOut);
    }
    BattleFighter* standIn = Fighter(2);
    ASSERT_NE(standIn, nullptr);
    Step();
    EXPECT_EQ(standIn->GetState(), Player::kStateDroppedOut);
    EXPECT_EQ(Manager()->FighterInPlay(2), nullptr) << "never in play";
    const SessionManager* session = SessionManager::Get();
    EXPECT_EQ(session->m_playerCount, 3);
    EXPECT_EQ(session->m_playerActive[0], 1);
    EXPECT_EQ(session->m_playerActive[2], 0) << "the third entry is not a joined player";

    // Points stored out of "PLAYERNUM" order are walked in that order: the session's entries follow the slots.
    Fill({g, g});
    StartStage(StageWithPoints({"2", "0", "1"}));
    EXPECT_EQ(session->m_playerCount, 3);
    EXPECT_EQ(std::vector<uint8_t>(session->m_playerActive, session->m_playerActive + 3), (std::vector<uint8_t>{1, 1, 0}));

    // "PLAYERNUM" out of range or repeated: the point is left out, the others still get their fighters.
    Fill({g, g});
    // Only numbers 0 to 3 name a slot, so "7" is dropped, and so is the second "0"; two fighters
    // remain of four points.
    StartStage(StageWithPoints({"0", "7", "0", "1"}));
    EXPECT_NE(Fighter(0), nullptr);
    EXPECT_NE(Fighter(1), nullptr);
    EXPECT_EQ(m_env->m_playerCount, 2);
}

TEST_F(BattleManagerTest, OnePlayingSlotStopsTheProgram) {
    Fill({fixture::kBattleGenericEntry});
    // The death test starts the stage in a child process, so the half-built stage never reaches
    // this one. The text is matched against what the stopped program prints.
    EXPECT_DEATH(StartStage(), "uSessionPlayerCount > 1");
}

TEST_F(BattleManagerTest, AnEmptySessionFillsTwoRandomSlotsOnKeyboardAndPad) {
    // Nothing is filled here: with no playing slot at all the manager supplies two itself, unlike
    // the single slot above, which stops the program.
    StartStage();
    for (int32_t slot = 0; slot < 2; ++slot) {
        ASSERT_NE(Fighter(slot), nullptr);
        EXPECT_NE(Fighter(slot)->GetState(), Player::kStateDroppedOut);
        // The random entry is only a request; by the time the stage stands it has been replaced by
        // a real one.
        EXPECT_NE(Session().nPlayerCharacter[slot], BattleSession::kRandomEntry);
        EXPECT_GE(Session().nPlayerCharacter[slot], 0);
    }
    // The first on the keyboard's channel; the second without a pad (none here) has no channel.
    EXPECT_EQ(Session().nPlayerChannel[0], qzController::kKeyboardChannel);
    EXPECT_EQ(Session().bPlayerKeyboard[0], 1);
    EXPECT_EQ(Session().nPlayerChannel[1], -1);
}

TEST_F(BattleManagerTest, RespawnMarkersAreHandedOutInOrderAndHeldASecondAfterTheRespawn) {
    GemBattle(5, 2.0f);
    StartStage();
    BattleManager& manager = *Manager();
    qzVec3 at[3];
    // Out of slot order on purpose: markers go by the order of the requests, so slot 2 gets marker
    // 0, slot 0 marker 1 and slot 3 marker 2.
    const int32_t slots[] = {2, 0, 3};
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(manager.RequestRespawn(slots[i], at[i]));
        EXPECT_EQ(manager.m_respawnMarker[i], i);
        EXPECT_NEAR(at[i].x, fixture::kBattleRespawnX[i], 1e-4f);
    }
    // The respawn itself does not free the marker; it starts the second for which the marker is
    // still held.
    EXPECT_TRUE(manager.OnRespawned(0));
    Step(30);
    EXPECT_EQ(manager.m_respawningCount, 3) << "the marker is held for a second";
    // 61 steps in all, one more than a second, since sums of 1/60 s can fall just short at 60.
    Step(31);
    ASSERT_EQ(manager.m_respawningCount, 2);
    qzVec3 again;
    ASSERT_TRUE(manager.RequestRespawn(1, again));
    // Index 2 is the place in the list of requests, not a slot. With slot 0's entry gone two are
    // left, so the new one is third and takes marker 1, the lowest free.
    EXPECT_EQ(manager.m_respawnMarker[2], 1) << "slot 0's marker is free again";
    EXPECT_NEAR(again.x, fixture::kBattleRespawnX[1], 1e-4f);

    // Without the marker's node: false, the position untouched, the entry kept.
    fixture::LevelDesc bare = fixture::BattleStageLevel();
    // The respawn markers are named points of the level, so without them a request finds no place.
    bare.namedPoints.clear();
    GemBattle(5, 2.0f);
    StartStage(bare);
    qzVec3 untouched(1.0f, 2.0f, 3.0f);
    EXPECT_FALSE(Manager()->RequestRespawn(0, untouched));
    EXPECT_EQ(untouched.x, 1.0f);
    EXPECT_EQ(Manager()->m_respawningCount, 1);
}

TEST_F(BattleManagerTest, TheManagerLetsGoOfTheTablesAndTheDisplayIndexFollowsTheTeams) {
    GemBattle(5, 2.0f);
    StartStage();
    EXPECT_NE(Session().entryTable.Get(), nullptr);
    // Deleting the stage is enough to drop both tables, so code that needs them afterwards has to
    // load them again.
    DeleteStage();
    EXPECT_EQ(Session().entryTable.Get(), nullptr);
    EXPECT_EQ(Session().attributeTable.Get(), nullptr);

    // Two different teams among the playing slots make it a team battle, so slot 0 is shown as its
    // team, 3.
    Fill({0, 0, 0, -1}, {3, 1, 3, 2});
    EXPECT_EQ(BattleManager::GetPlayerDisplayIndex(0), 3);
    EXPECT_EQ(BattleManager::GetPlayerDisplayIndex(1), 1);
    // Only playing slots are compared: slots 0 and 1 are both on team 2, and the other teams of
    // the empty slots 2 and 3 do not make it a team battle.
    Fill({0, 0, -1, -1}, {2, 2, 1, 0});
    EXPECT_EQ(BattleManager::GetPlayerDisplayIndex(1), 1) << "no teams: the slot itself";
}

// ---- Round flow ----

class BattleRoundTest : public BattleFixture {
protected:
    // Steps until the round reaches the state (at most `frames`).
    bool RunTo(int32_t state, int frames = 2000) {
        // The state is checked before each step, so a state already reached costs none. Past the
        // limit, about 33 seconds by default, the result is false and the caller decides whether
        // the test fails.
        for (int i = 0; i < frames && Manager()->GetRoundState() != state; ++i) Step();
        return Manager()->GetRoundState() == state;
    }
    static std::string Text(const qzTextComponent& text) {
        const char* s = text.m_renderObject.GetText();
        // A text component may have no text yet; null becomes an empty string.
        return s ? s : "";
    }
};

TEST_F(BattleRoundTest, TheCountInTicksThreeTimesAndTheFightStartsWithItsCue) {
    // The intro's banner: the gem goal in the table's text, a conversion that takes no number written out.
    for (const auto& [text, shown] : std::vector<std::pair<std::string, std::string>>{
             {"Get %i gems", "Get 5 gems"}, {"Get %s gems", "Get %s gems"}}) {
        SCOPED_TRACE(text);
        // Written before the stage starts, and each text gets a stage of its own, so that its
        // banner is made from the new table.
        WriteMenuTexts(text);
        GemBattle(5, 2.0f);
        StartStage();
        Step();
        ASSERT_NE(Manager()->m_pBanner, nullptr);
        EXPECT_EQ(Text(*Manager()->m_pBanner), shown);
    }
    WriteMenuTexts();
    GemBattle(5, 2.0f);
    StartStage();
    Step();
    for (int32_t slot = 0; slot < 2; ++slot) EXPECT_EQ(Fighter(slot)->GetState(), BattleFighter::kStateIntroWait);
    // Only differences from the first cue are checked, so the step taken before the loop does not
    // matter.
    std::vector<std::pair<int, int32_t>> cues;  // frame, event
    // The state is tested after the sounds of a step are collected, so the cue of the very step
    // that starts the fight is still caught.
    for (int frame = 0; frame < 260 && Manager()->GetRoundState() != BattleManager::kStateFight; ++frame) {
        const size_t before = m_sounds->Plays().size();
        Step();
        for (const auto& play : PlaysSince(before)) {
            if (play.eventId == 412 || play.eventId == 326) cues.push_back({frame, play.eventId});
        }
    }
    // A second is 60 steps; summed steps of 1/60 s may pass it on the 61st.
    ASSERT_EQ(cues.size(), 4u);
    EXPECT_NEAR(cues[1].first - cues[0].first, 60, 1);
    EXPECT_NEAR(cues[2].first - cues[0].first, 120, 1);
    EXPECT_EQ(cues[3].second, 326);
    EXPECT_NEAR(cues[3].first - cues[0].first, 180, 1);
    EXPECT_EQ(Plays(129), 3);
    // The fighters leave their intro states one step after the round has gone over to the fight.
    Step();
    for (int32_t slot = 0; slot < 2; ++slot) {
        const int32_t state = Fighter(slot)->GetState();
        EXPECT_TRUE(state != BattleFighter::kStateIntroWait && state != BattleFighter::kStateIntroPose) << "released";
    }
}

TEST_F(BattleRoundTest, ReachingTheGemGoalEndsTheRoundInSlowMotionAndTheTallyFollowsSixSecondsLater) {
    GemBattle(5, 2.0f);
    StartStage();
    ToFight();
    // Exactly the goal: reaching it is enough, it need not be passed.
    Fighter(0)->AddMoney(5, false, false, false, false);
    Step();
    ASSERT_EQ(Manager()->GetRoundState(), BattleManager::kStateOver);
    EXPECT_EQ(m_env->m_timeScale, 0.3f);
    EXPECT_EQ(Session().nWinner[0], 1);
    EXPECT_EQ(Session().nWinner[1], 0);
    // Six seconds are 360 steps, so this stops just short and the next four pass it. Counted in
    // the slowed time of 0.3 it would take 1200 steps, so the wait must not use the scaled step.
    Step(358);
    EXPECT_NE(qzWorldManager::s_pendingState, BattleManager::kTallyState) << "six seconds of real time first";
    Step(4);
    EXPECT_EQ(qzWorldManager::s_pendingState, BattleManager::kTallyState);
    ClearStateRequest();  // its transition too: a later test of the process finds no switch under way
}

TEST_F(BattleRoundTest, ATieAtTimeUpGoesToSuddenDeathOrEndsAsADraw) {
    for (const bool suddenDeath : {true, false}) {
        SCOPED_TRACE(suddenDeath ? "sudden death" : "draw");
        const int32_t g = fixture::kBattleGenericEntry;
        // The third fighter gets no gems, so it is outside the tie and can be seen losing.
        Fill({g, g, g});
        Session().nBattleMode = BattleSession::kBattleModeGems;
        Session().nGemGoal = 10;
        Session().fTimeLimit = 0.02f;  // 1.2 s
        Session().bSuddenDeath = suddenDeath;
        StartStage();
        ToFight();
        Fighter(0)->AddMoney(3, false, false, false, false);
        Fighter(1)->AddMoney(3, false, false, false, false);
        // The limit of 1.2 s is 72 steps, so 120 frames are ample.
        ASSERT_TRUE(RunTo(suddenDeath ? BattleManager::kStateSuddenDeath : BattleManager::kStateTimeUp, 120));
        // Both tied fighters are marked as winners, in the draw as well as in sudden death.
        EXPECT_EQ(Session().nWinner[0], 1);
        EXPECT_EQ(Session().nWinner[1], 1);
        EXPECT_EQ(Session().nWinner[2], 0);
        if (!suddenDeath) continue;
        // Sudden death brings a limit of its own, half a minute, in place of the session's.
        EXPECT_EQ(Manager()->m_timeLimit, 0.5f);
        EXPECT_TRUE(Manager()->IsSuddenDeathFor(-1));
        ASSERT_NE(Manager()->m_pBanner, nullptr);
        EXPECT_EQ(Text(*Manager()->m_pBanner), "Sudden death");
        EXPECT_FLOAT_EQ(Manager()->m_pBanner->m_renderObject.m_extraSpacing, 0.2f) << "the banner's own line spacing";
        // Raises the fighter's own money to 5 while the session's result has to stay at the tied
        // 3.
        Fighter(0)->AddMoney(2, false, false, false, false);
        // 50 steps are under a second and the 15 that follow bring it to 65, so the knockout at
        // one second falls between the two checks.
        Step(50);
        EXPECT_FALSE(Fighter(2)->IsDead()) << "not before a second";
        Step(15);
        EXPECT_TRUE(Fighter(2)->IsDead()) << "the third fighter is knocked out";
        EXPECT_FALSE(Fighter(0)->IsDead());
        EXPECT_EQ(Session().nGems[0], 3) << "the gem results froze";
    }
}

TEST_F(BattleRoundTest, StockBattlesEndWithTheLastTeamStandingOrWithoutWinners) {
    const int32_t g = fixture::kBattleGenericEntry;
    Fill({g, g});
    Session().nBattleMode = BattleSession::kBattleModeStock;
    Session().nStockCount = 3;
    StartStage();
    ToFight();
    // Three deaths use up the stock of three, which leaves slot 0's team alone.
    Fighter(1)->m_battleLives = 3;
    Step();
    EXPECT_EQ(Manager()->GetRoundState(), BattleManager::kStateOver);
    EXPECT_EQ(Session().nWinner[0], 1);
    EXPECT_EQ(Session().nWinner[1], 0);

    Fill({g, g});
    // The mode is still stock, but with no stock count the battle runs to its time limit: 0.01
    // minutes, or 36 steps, within the 60 allowed below.
    Session().nStockCount = 0;
    Session().fTimeLimit = 0.01f;
    StartStage();
    ToFight();
    ASSERT_TRUE(RunTo(BattleManager::kStateTimeUp, 60));
    // The sum covers both slots at once: neither is marked as a winner.
    EXPECT_EQ(Session().nWinner[0] + Session().nWinner[1], 0);
}

TEST_F(BattleRoundTest, TheTimerCountsDownHurriesOnceAndFlashesRedOverTheLastSeconds) {
    GemBattle(50, 2.0f);
    StartStage();
    ToFight();
    BattleManager& manager = *Manager();
    // The clock counts up from 0 to the limit of 120 s; setting it to 30.01 leaves 89.99. One step
    // later 89.97 are left, so only the first digit of the hundredths is compared.
    manager.m_roundClock = 120.0f - 89.99f;
    Step();
    EXPECT_NE(Text(manager.m_timerText).find("1:29:9"), std::string::npos) << Text(manager.m_timerText);
    manager.m_roundClock = 120.0f - 21.0f;
    // Drops the sounds of the count-in, so the counts below cover only the last stretch.
    m_sounds->Clear();
    // 1205 steps are just over 20 of the 21 seconds left, so the round is still about 0.9 s from
    // time up when the sounds are counted.
    Step(60 * 20 + 5);
    EXPECT_EQ(Plays(588), 1) << "the hurry-up";
    EXPECT_EQ(Plays(149), 5);
    EXPECT_EQ(Plays(193), 5);
}

TEST_F(BattleRoundTest, EqualTeamGemsShareTheBetterPlace) {
    const int32_t g = fixture::kBattleGenericEntry;
    Fill({g, g, g});
    // Far above the gems given, so the round does not end before the places are read.
    Session().nGemGoal = 50;
    StartStage();
    ToFight();
    const uint32_t gems[] = {4, 4, 2};
    for (int32_t slot = 0; slot < 3; ++slot) Fighter(slot)->m_money = gems[slot];
    Step();
    EXPECT_EQ(Session().nRank[0], 0);
    EXPECT_EQ(Session().nRank[1], 0);
    // The place after a shared one is skipped: gems 4, 4 and 2 give places 0, 0 and 2, not 1.
    EXPECT_EQ(Session().nRank[2], 2);
    // A slot that plays no character has the place -1.
    EXPECT_EQ(Session().nRank[3], -1);
}

}  // namespace battle_manager_test
