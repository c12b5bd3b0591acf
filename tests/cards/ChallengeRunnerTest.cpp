/*
 * Runs challenges from their definition to their end and checks what each leaves in the player,
 * the session, the save record and the requested world state. A definition is an ordered list of
 * keys and texts. It reaches a runner either through a definition point in a built stage, where
 * the env then holds the runner, or straight through ParseProperties on a bare runner that needs
 * no stage. The tests then step Update by hand, often setting the hero's state or the result
 * themselves to reach one rule alone. Much of what a run writes is shared by the whole program, so
 * the fixture saves it before each test and puts it back after.
 */
#include "cards/ChallengeRunner.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "fixture/qzInterfaceManifest.h"
#include "fixture/qzMenuWriter.h"
#include "hud/CaptionText.h"
#include "objects/HeroStageFixture.h"
#include "save/NameCode.h"
#include "save/SaveData.h"
#include "save/SessionFields.h"
#include "qzHashString.h"
#include "qzLevelProperty.h"
#include "qzNotificationQueue.h"
#include "support/qzStateRequest.h"

namespace challenge_runner_test {

using Keys = std::vector<std::pair<const char*, const char*>>;

// Makes the world look as if challenge 10 had just been entered from the challenge menu, and
// offers two ways to a runner: BuildChallenge for one inside a stage, Read for the rules alone.
class ChallengeRunnerTest : public HeroStageFixture {
protected:
    // The current state must be the one that BuildChallenge names in its definition point, or the
    // point would not belong to the running challenge. The save block and previous state are
    // copied before anything changes them, and the retry layout is written now because a failed
    // run builds its menu from that file.
    void SetUp() override {
        HeroStageFixture::SetUp();
        m_savedGlobal = SaveData::GetGlobalBlock();
        m_savedPrevious = qzWorldManager::s_previousState;
        // The queue may not exist in this run. The member then keeps its default of 1, and
        // TearDown asks again before it writes anything back.
        if (qzNotificationQueue::Exists()) m_savedNotify = qzNotificationQueue::Get()->m_enabled;
        m_stageMode = kGameStateMode_Challenge;
        qzWorldManager::s_currentState = kChallenge10;
        qzWorldManager::s_previousState = GAMESTATE_MENU_CHALLENGE;
        m_folder->Write(ChallengeRunner::kRetryLayout, fixture::WriteMenuLayout(fixture::RetryLayoutRecipe()));
    }
    void TearDown() override {
        // GetGlobalBlock gives a reference, so this assignment puts back the whole block,
        // including any clear bits a test has set.
        SaveData::GetGlobalBlock() = m_savedGlobal;
        s_newlyClearedChallenge = -1;
        // The effects a request queued too: a later screen would wait for them.
        DropStateRequest();
        qzWorldManager::s_previousState = m_savedPrevious;
        // A definition turns achievements off until the title's refresh.
        if (qzNotificationQueue::Exists()) qzNotificationQueue::Get()->m_enabled = m_savedNotify;
        // The base comes last, since the lines above still work on what it set up.
        HeroStageFixture::TearDown();
    }
    // A challenge stage whose level carries a definition point for the running state.
    ChallengeRunner* BuildChallenge(const Keys& keys, std::vector<fixture::LevelNodeDesc> starts = {},
                                    std::vector<fixture::LevelNodeDesc> extraPoints = {}) {
        // The state name comes first among the properties and the caller's keys follow in the
        // order given. That order counts, because a later "start" key replaces the start that a
        // goal has set. The point lies at 300 in level units, which is 30 in the world; the
        // multiplayer test looks for that number.
        fixture::LevelDesc level;
        std::vector<fixture::LevelPropertyDesc> properties = {{"challenge", "GAMESTATE_CHALLENGE_10"}};
        for (const auto& [key, value] : keys) properties.push_back({key, value});
        level.namedPoints.push_back(Node(0, 300.0f, -50.0f, properties));
        for (auto& point : extraPoints) level.namedPoints.push_back(point);
        level.spawnNodes = std::move(starts);
        BuildStage(level, qzVec3(10.0f, 5.0f, 0.0f));
        return tqEnv::FindChallengeRunner(m_env.get());
    }
    // The rules of a property list alone, read by a runner outside any stage.
    static void Read(ChallengeRunner& runner, const Keys& keys) {
        std::vector<qzLevelProperty> properties;
        // Keys are passed as hashes and values as plain text, in list order, which is the form
        // ParseProperties takes.
        for (const auto& [key, value] : keys) properties.push_back({qzHashString(key), value});
        runner.ParseProperties(properties.data(), uint32_t(properties.size()));
    }
    // Advances a runner in fixed steps, rounding up to a whole step. Only the runner moves; the
    // stage and the heroes stay as they are.
    static void Run(ChallengeRunner& runner, float seconds) {
        for (float t = 0.0f; t < seconds; t += kStep) runner.Update(kStep);
    }

    static constexpr int32_t kChallenge10 = 63;  // row 0: campaign 0, slot 9
    SaveGlobalBlock m_savedGlobal;
    int32_t m_savedPrevious = 0;
    uint8_t m_savedNotify = 1;
};

TEST_F(ChallengeRunnerTest, DefinitionsSetHealthMagicAndTheDisabledMoves) {
    struct Row {
        Keys keys;
        uint8_t maxHealth, health, maxMagic, magic;
        uint32_t disable;
    };
    // healthMax 3 gives 6, and a higher start is cut down to it; a start of 0 is raised to 1.
    // Maximum magic is held between 30 and 200, so 250 gives 200 and 10 gives 30, and the start
    // can't pass the maximum: 80 against 60 gives 60. The disable bits add up: pacifism is 7 and
    // the charge 8, together 15. Only "TRUE" in capitals turns pacifism on, so "true" leaves just
    // the 8.
    const Row rows[] = {
        {{}, 10, 10, 50, 50, 0},
        {{{"healthMax", "3"}, {"healthStart", "9"}}, 6, 6, 50, 50, 0},
        {{{"healthStart", "0"}}, 10, 1, 50, 50, 0},
        {{{"magicMax", "250"}}, 10, 10, 200, 50, 0},
        {{{"magicMax", "10"}, {"magicStart", "20"}}, 10, 10, 30, 20, 0},
        {{{"magicMax", "60"}, {"magicStart", "80"}}, 10, 10, 60, 60, 0},
        {{{"pacifism", "TRUE"}, {"disableCharge", ""}}, 10, 10, 50, 50, 15},
        {{{"pacifism", "true"}, {"disableCharge", ""}}, 10, 10, 50, 50, 8},
        {{{"disableAttack", ""}, {"disableDownThrust", ""}}, 10, 10, 50, 50, 3},
        {{{"disableCoreAttacks", ""}}, 10, 10, 50, 50, 11},
    };
    BuildStage(fixture::LevelDesc{}, qzVec3(10.0f, 5.0f, 0.0f));
    player_test::TestPlayer* hero = AddHero(qzVec3(10.0f, 0.0f, 0.0f));
    // One hero serves all the rows in turn. A value that a row doesn't name must therefore be
    // written back to its default, or the row before would show through.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.keys.empty() ? std::string("none") : std::string(row.keys[0].first));
        ChallengeRunner runner;
        Read(runner, row.keys);
        runner.ApplyToPlayer(hero);
        EXPECT_EQ(hero->GetMaxHealthByte(), row.maxHealth);
        EXPECT_FLOAT_EQ(hero->m_combat.m_health, float(row.health));
        EXPECT_EQ(hero->m_maxMagic, row.maxMagic);
        EXPECT_EQ(hero->m_magic, row.magic);
        EXPECT_EQ(hero->m_disableFlags, row.disable);
        EXPECT_EQ(runner.m_pMainPlayer, hero);
    }
}

TEST_F(ChallengeRunnerTest, GoalIsComparedExactlyAndABossGoalStartsStanding) {
    // The text must match letter for letter, capitals and space included. "iron man" and "Survive"
    // match nothing and fall back to goal 3, the same as "reachGoal". Start mode is 2, except that
    // a boss goal makes it 1.
    const struct {
        const char* value;
        int32_t goal, start;
    } rows[] = {{"collectTreasure", 0, 2}, {"defeatEnemies", 1, 2}, {"defeatBoss", 2, 1}, {"reachGoal", 3, 2},
                {"iron Man", 4, 2},        {"survive", 5, 2},        {"iron man", 3, 2},   {"Survive", 3, 2}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.value);
        ChallengeRunner runner;
        Read(runner, {{"goal", row.value}});
        EXPECT_EQ(runner.m_goal, row.goal);
        EXPECT_EQ(runner.m_startMode, row.start);
    }
    // A start named after a boss goal wins: the goal sets 1 and "flyin" then makes it 0.
    ChallengeRunner standing;
    Read(standing, {{"goal", "defeatBoss"}, {"start", "flyin"}});
    EXPECT_EQ(standing.m_startMode, 0) << "the start key comes after the goal";
}

TEST_F(ChallengeRunnerTest, NameCodeKeysStopAtTheFirstGap) {
    // The first three codes any edition finds by name.
    std::vector<int32_t> codes;
    // A code is usable here only if looking up its name leads back to its own id, so the test
    // picks such codes from the table and names none itself.
    for (int32_t id = 0; id < NameCode::kFirstBundle && codes.size() < 3; ++id) {
        if (NameCode::FindByHash(qzHashString(NameCode::GetText(id))) == id) codes.push_back(id);
    }
    ASSERT_EQ(codes.size(), 3u);
    SessionManager* session = SessionManager::Get();
    // Switched on beforehand, so that the stage built further down has an older code to clear.
    session->SetNameCode(200, true);
    ChallengeRunner runner;
    // The keys are looked up by number in turn. With cheat3 absent the search ends there, and
    // cheat4 is never reached.
    Read(runner, {{"cheat1", NameCode::GetText(codes[0])},
                  {"cheat2", NameCode::GetText(codes[1])},
                  {"cheat4", NameCode::GetText(codes[2])}});
    EXPECT_TRUE(session->IsNameCodeActive(uint32_t(codes[0])));
    EXPECT_TRUE(session->IsNameCodeActive(uint32_t(codes[1])));
    EXPECT_FALSE(session->IsNameCodeActive(uint32_t(codes[2]))) << "cheat3 is missing";

    // A stage's definition starts from no codes at all.
    BuildChallenge({{"cheat1", NameCode::GetText(codes[2])}});
    EXPECT_TRUE(session->IsNameCodeActive(uint32_t(codes[2])));
    EXPECT_FALSE(session->IsNameCodeActive(uint32_t(codes[0])));
    EXPECT_FALSE(session->IsNameCodeActive(200));

    // A code of a category no edition finds by name applies nothing.
    int32_t hidden = -1;
    // Looks for a code outside the three categories whose name the lookup doesn't find, since only
    // such a code can show what an unknown name does.
    for (int32_t id = 0; id < NameCode::kFirstBundle && hidden < 0; ++id) {
        const int32_t category = NameCode::GetTable()[id].category;
        const bool found = category == NameCode::kCategory_Always || category == NameCode::kCategory_Alchemist ||
                           category == NameCode::kCategory_Reaper;
        if (!found && NameCode::FindByHash(qzHashString(NameCode::GetText(id))) < 0) hidden = id;
    }
    ASSERT_GE(hidden, 0);
    // A name that isn't found only skips its own key. Unlike a missing key, it doesn't end the
    // list, so cheat2 still applies.
    BuildChallenge({{"cheat1", NameCode::GetText(hidden)}, {"cheat2", NameCode::GetText(codes[0])}});
    EXPECT_FALSE(session->IsNameCodeActive(uint32_t(hidden)));
    EXPECT_TRUE(session->IsNameCodeActive(uint32_t(codes[0]))) << "the next key still reads";
}

TEST_F(ChallengeRunnerTest, ATimeLimitFailsWhenTheShownClockReadsZeroOrClearsASurvival) {
    BuildStage(fixture::LevelDesc{}, qzVec3(10.0f, 5.0f, 0.0f));
    player_test::TestPlayer* hero = AddHero(qzVec3(10.0f, 0.0f, 0.0f));
    // The clock runs only while the hero is outside the intro states. Without this the loop below
    // would wait for a time that never comes.
    hero->m_stateMachine.m_state = Player::kStateIdle;
    for (const int32_t goal : {3, 5}) {
        SCOPED_TRACE(goal);
        ChallengeRunner runner;
        Read(runner, {{"timeLimit", "60"}});
        // Set directly, so the time limit is the only property read and both goals share the same
        // clock.
        runner.m_goal = goal;
        runner.m_pMainPlayer = hero;
        while (runner.m_elapsed < 58.95f) runner.Update(kStep);
        EXPECT_EQ(runner.m_result, ChallengeRunner::kResult_Running);
        Run(runner, 0.1f);
        // A limit of 60 ends the run at 59 seconds, when the shown clock reads zero. Goal 5 is
        // survival and counts that as a clear; for goal 3 it is a failure.
        EXPECT_EQ(runner.m_result, goal == 5 ? ChallengeRunner::kResult_Cleared : ChallengeRunner::kResult_Failed);
        // The run goes on for 0.1 seconds from just under 59, yet the time stays within one step
        // of 59: the clock stops once there is a result.
        EXPECT_NEAR(runner.m_elapsed, 59.0f, kStep);
    }
}

TEST_F(ChallengeRunnerTest, TheClockStartsAfterItsStepOnceTheHeroStandsOutsideTheIntroStates) {
    BuildStage(fixture::LevelDesc{}, qzVec3(10.0f, 5.0f, 0.0f));
    player_test::TestPlayer* hero = AddHero(qzVec3(10.0f, 0.0f, 0.0f));
    for (const int32_t start : {1, 2}) {
        SCOPED_TRACE(start);
        // The wait before the clock starts depends on the start mode: 2 seconds for mode 1, which
        // a boss goal sets, and 0.1 for mode 2.
        const float step = start == 1 ? 2.0f : 0.1f;
        ChallengeRunner runner;
        runner.m_timeLimit = 60.0f;
        runner.m_startMode = start;
        runner.m_pMainPlayer = hero;
        // State 29 is one of the intro states. Even three seconds in it must not use up any of the
        // wait.
        hero->m_stateMachine.m_state = 29;
        Run(runner, 3.0f);
        EXPECT_EQ(runner.m_clockDelay, 0.0f) << "not in the intro";
        hero->m_stateMachine.m_state = Player::kStateIdle;
        // Stops two steps short of the wait and then runs three, so the check has a step of margin
        // on each side for rounding in the added times.
        Run(runner, step - 2.0f * kStep);
        EXPECT_EQ(runner.m_elapsed, 0.0f);
        Run(runner, 3.0f * kStep);
        EXPECT_GT(runner.m_elapsed, 0.0f);
    }
}

TEST_F(ChallengeRunnerTest, DefeatingEveryEnemyClearsOnTheEleventhUpdate) {
    ChallengeRunner* runner = BuildChallenge({{"goal", "defeatEnemies"}});
    ASSERT_NE(runner, nullptr);
    ASSERT_EQ(runner->m_goal, ChallengeRunner::kGoal_DefeatEnemies);
    // The level has no enemies at all, so the goal is met from the start. Even so, the first ten
    // updates must not judge it; the eleventh does.
    for (int i = 1; i <= 10; ++i) runner->Update(kStep);
    EXPECT_EQ(runner->m_result, ChallengeRunner::kResult_Running) << "too early to judge";
    runner->Update(kStep);
    EXPECT_EQ(runner->m_result, ChallengeRunner::kResult_Cleared);

    // With a count, the defeated spawn enemies must reach it.
    ChallengeRunner counted;
    // With m_enemyCount above 0 the runner goes by its own tally and not by who is left in the
    // stage, so a bare runner will do.
    counted.m_goal = ChallengeRunner::kGoal_DefeatEnemies;
    counted.m_enemyCount = 3;
    counted.m_enemiesDefeated = 2;
    // Half a second is well past the eleven updates, so only the missing third enemy holds the
    // clear back.
    Run(counted, 0.5f);
    EXPECT_EQ(counted.m_result, ChallengeRunner::kResult_Running);
    counted.m_enemiesDefeated = 3;
    counted.Update(kStep);
    EXPECT_EQ(counted.m_result, ChallengeRunner::kResult_Cleared);
}

TEST_F(ChallengeRunnerTest, AFirstClearMarksTheRowAndTheSaveBitAReClearDoesNot) {
    ChallengeRunner* runner = BuildChallenge({});
    ASSERT_EQ(runner->m_challengeIndex, 0);
    runner->Clear();
    EXPECT_EQ(s_newlyClearedChallenge, 0);
    // Row 0 is campaign 0, slot 9, so the clear sets bit 9 of that campaign's flags and no other.
    EXPECT_EQ(SaveData::GetGlobalBlock().uChallengeTQFlags, 1ull << 9);
    EXPECT_TRUE(m_env->m_bStageFinished);
    ASSERT_NE(m_env->m_pIntroCaption, nullptr);
    EXPECT_FLOAT_EQ(m_env->m_pIntroCaption->m_duration, 6.5f);
    // Failing after a clear must change nothing, so a hero who dies during the closing caption
    // keeps the win.
    runner->Fail();
    EXPECT_EQ(runner->m_result, ChallengeRunner::kResult_Cleared) << "a cleared run is final";

    ChallengeRunner again;  // the constructor forgets the marker
    EXPECT_EQ(again.m_challengeIndex, 0);
    EXPECT_EQ(s_newlyClearedChallenge, -1);
    // The save bit from the first clear is still set, so this one counts as a repeat and leaves
    // the marker at -1.
    again.Clear();
    EXPECT_EQ(s_newlyClearedChallenge, -1) << "cleared before";
}

// The env's result flag set by a stage's own end refuses a failure; the clear only marks the save in memory.
TEST_F(ChallengeRunnerTest, FailIsRefusedOnceTheStageHasFinishedAndTheClearWritesNoFile) {
    ChallengeRunner* runner = BuildChallenge({});
    // Set by hand, as if the stage had ended by itself. Fail looks at this flag as well as at the
    // runner's own result.
    m_env->m_bStageFinished = true;
    runner->Fail();
    EXPECT_EQ(runner->m_result, ChallengeRunner::kResult_Running);
    m_env->m_bStageFinished = false;
    // Starts from zero so that any save request would show in the timer. The clear must be
    // readable from memory while the timer stays still.
    SaveManager::Get()->m_indicatorTimer = 0.0f;
    runner->Clear();
    EXPECT_TRUE(SaveData::IsChallengeCleared(0, 9));
    EXPECT_EQ(SaveManager::Get()->m_indicatorTimer, 0.0f) << "no save asked for";
}

// Of two rows naming one state the later one is the state's challenge.
TEST_F(ChallengeRunnerTest, TheLastRowNamingAStateWins) {
    const ChallengeEntry rows[] = {{70, "a", "a", 0, 1, 0}, {71, "b", "b", 0, 2, 0}, {70, "c", "c", 1, 3, 0}};
    // Comparing addresses tells the rows apart: rows 0 and 2 name the same state, and the pointer
    // must lead into the caller's table at row 2.
    EXPECT_EQ(ChallengeRunner::FindEntry(70, rows, 3), &rows[2]);
    EXPECT_EQ(ChallengeRunner::FindEntry(71, rows, 3), &rows[1]);
    EXPECT_EQ(ChallengeRunner::FindEntry(72, rows, 3), nullptr);
}

TEST_F(ChallengeRunnerTest, AReviveTakesAFailedRunBackAndTheRetryMenuComesAfterItsDelay) {
    ChallengeRunner* runner = BuildChallenge({});
    player_test::TestPlayer* hero = AddHero(qzVec3(10.0f, 0.0f, 0.0f));
    player_test::TestPlayer* partner = AddHero(qzVec3(12.0f, 0.0f, 0.0f), 1);
    hero->m_stateMachine.m_state = Player::kStateIdle;
    // The second hero is put straight into the reviving state, so the next update after the
    // failure has a reason to take it back.
    partner->m_stateMachine.m_state = ChallengeRunner::kRevivingState;
    runner->Fail();
    ASSERT_EQ(runner->m_result, ChallengeRunner::kResult_Failed);
    runner->Update(kStep);
    EXPECT_EQ(runner->m_result, ChallengeRunner::kResult_Running) << "the partner revives";

    partner->m_stateMachine.m_state = Player::kStateIdle;
    // Nobody is reviving now, so the second failure stands and its delay starts afresh.
    runner->Fail();
    // The menu's delay lies between 1.7 and 1.8 seconds: it is still closed here and open after
    // the next tenth.
    Run(*runner, 1.7f);
    EXPECT_FALSE(runner->m_bRetryMenu);
    EXPECT_TRUE(hero->m_forceHits) << "the living are killed";
    Run(*runner, 0.1f);
    EXPECT_TRUE(runner->m_bRetryMenu);
    // The layout's choices, retry first; back on it moves to quit.
    ASSERT_NE(runner->m_pRetryMenu, nullptr);
    ASSERT_NE(runner->m_pRetryMenu->FindItem(ChallengeRunner::kRetryItem), nullptr);
    ASSERT_NE(runner->m_pRetryMenu->FindItem(ChallengeRunner::kQuitItem), nullptr);
    ASSERT_NE(runner->m_pRetryMenu->GetSelectedItem(), nullptr);
    EXPECT_EQ(runner->m_pRetryMenu->GetSelectedItem()->m_key, ChallengeRunner::kRetryItem);
    // Back on retry only chooses quit as the next selection. The menu shows it after a further
    // update, hence the short run before the check.
    runner->OnMenuBack(ChallengeRunner::kRetryItem);
    Run(*runner, 0.1f);
    EXPECT_EQ(runner->m_pRetryMenu->GetSelectedItem()->m_key, ChallengeRunner::kQuitItem);
    EXPECT_EQ(Plays(ChallengeRunner::kSound_Back), 1);
    Run(*runner, 0.1f);
    // Further updates with the menu open must not build it again; a second menu would have played
    // the opening sound twice.
    EXPECT_EQ(Plays(ChallengeRunner::kSound_RetryMenu), 1) << "built once";
}

TEST_F(ChallengeRunnerTest, QuitWhileAStateIsPendingOnlyPlaysItsSound) {
    ChallengeRunner* runner = BuildChallenge({});
    // Stands for a change of state that is already under way. Quitting must not replace it, though
    // the sound still plays.
    qzWorldManager::s_pendingState = GAMESTATE_PLAINS;
    runner->OnMenuAccept(ChallengeRunner::kQuitItem);
    EXPECT_EQ(qzWorldManager::s_pendingState, GAMESTATE_PLAINS);
    EXPECT_EQ(Plays(ChallengeRunner::kSound_Quit), 1);
    qzWorldManager::s_pendingState = qzWorldManager::kNoState;
    // With nothing pending, back on retry just moves the selection to quit and asks for no state.
    // Only back on quit itself leaves for the challenge menu.
    runner->OnMenuBack(ChallengeRunner::kRetryItem);
    EXPECT_EQ(runner->m_retrySelection, ChallengeRunner::kQuitItem);
    EXPECT_EQ(qzWorldManager::s_pendingState, qzWorldManager::kNoState);
    runner->OnMenuBack(ChallengeRunner::kQuitItem);
    EXPECT_EQ(qzWorldManager::s_pendingState, GAMESTATE_MENU_CHALLENGE);
    EXPECT_EQ(Plays(ChallengeRunner::kSound_Quit), 2);
}

TEST_F(ChallengeRunnerTest, HeroKeysWriteTheActiveRecord) {
    BuildChallenge({{"chalice", "TRUE"}, {"armor", "armorHeavy"}, {"fireWand", "1"}, {"sparkUpgrade", ""}});
    // A reference and not a copy, so the same name shows what each later stage writes into the
    // record.
    const SaveSlotRecord& record = SaveManager::Get()->GetActiveRecord();
    EXPECT_EQ(record.uSubWeaponCollected, (1u << 11) | (1u << 12));
    EXPECT_EQ(record.uPlayerSubWeaponCurrent, 11u);
    // Looks at a single bit of the upgrades and leaves the others unchecked.
    EXPECT_EQ(record.uPlayerArmor, 4u);
    EXPECT_EQ(record.uPlayerUpgrades & 4u, 4u);
    EXPECT_EQ(tqEnv::FindChallengeRunner(m_env.get())->m_relicPlayer1, 1);

    BuildChallenge({{"armor", "armorToad"}, {"player", "SPQ"}, {"scytheWheel", "2"}});
    EXPECT_EQ(record.uPlayerType, 2u);
    // Only bit 14 is left, so this definition has dropped bits 11 and 12 from the stage before. A
    // run starts from its own keys, not from what the record held.
    EXPECT_EQ(record.uSubWeaponCollected, 1u << 14);
    // Levels are stored counting from 0, so the text "2" becomes 1.
    EXPECT_EQ(record.rSubWeaponUpgradeLevel[14], 1u);

    // The alchemist's bomb starts from the standard parts; a named part then takes its category's place.
    BuildChallenge({{"player", "PQ"}, {"fuseLong", ""}});
    EXPECT_EQ(record.uPlayerType, 1u);
    const uint32_t equipped[] = {record.rPlayerEquipment[0], record.rPlayerEquipment[1], record.rPlayerEquipment[2],
                                 record.rPlayerEquipment[3]};
    EXPECT_EQ(std::vector<uint32_t>(equipped, equipped + 4), (std::vector<uint32_t>{67, 79, 74, 85}));
}

TEST_F(ChallengeRunnerTest, MultiplayerSwapsTheChannelsAndALoneStartLeavesTheSecondPending) {
    // From the select screen (which cleared the session's flag) or a retry the channels stay as they are, but the
    // session still plays two.
    for (const int32_t previous : {int32_t(GAMESTATE_MENU_CHALLENGE), kChallenge10}) {
        SCOPED_TRACE(previous);
        // A previous state equal to the running challenge is what a retry looks like. Both ways in
        // must leave the channels alone.
        qzWorldManager::s_previousState = previous;
        // Cleared here so that the multiplayer flag checked below can only have come from the
        // definition.
        SessionManager::Get()->m_multiplayer = 0;
        m_input->SetPlayerChannel(0, 0);
        m_input->SetPlayerChannel(1, 1);
        BuildChallenge({{"multiplayer", ""}});
        EXPECT_EQ(SessionManager::Get()->m_playerCount, 2);
        EXPECT_TRUE(SessionManager::IsMultiplayer());
        EXPECT_EQ(m_input->GetPlayerChannel(0), 0);
        EXPECT_EQ(m_input->GetPlayerChannel(1), 1);
    }

    // Entered from elsewhere, the two channels change places: player 0 reads channel 1 and player
    // 1 channel 0.
    qzWorldManager::s_previousState = GAMESTATE_PLAINS;
    // Emptied first, so the keyboard found there later must have been attached by the swap.
    m_input->GetController(1)->m_keyboard = nullptr;
    // A second point for the same challenge, marked as player 1's. Its 500 in level units becomes
    // 50 in that player's stage record.
    fixture::LevelNodeDesc second = Node(0, 500.0f, -60.0f, {{"challenge", "GAMESTATE_CHALLENGE_10"}, {"PLAYERNUM", "1"}});
    // The level has a single player start, placed far off at 20000. Finding it at 30 afterwards
    // shows that it was moved, and the missing second start is what leaves m_secondStartPending
    // set.
    ChallengeRunner* runner =
        BuildChallenge({{"multiplayer", ""}}, {Node(OBJECTTYPE_PLAYER, 20000.0f, -10.0f)}, {second});
    EXPECT_EQ(SessionManager::Get()->m_playerCount, 2);
    EXPECT_EQ(m_input->GetPlayerChannel(0), 1);
    EXPECT_EQ(m_input->GetPlayerChannel(1), 0);
    EXPECT_EQ(m_input->GetController(1)->m_keyboard, m_input->GetKeyboard()) << "the first player's channel reads the keyboard";
    EXPECT_TRUE(SessionManager::IsMultiplayer());
    EXPECT_EQ(runner->m_secondStartPending, 1);
    EXPECT_FLOAT_EQ(SessionManager::Get()->m_stageRecords[1].m_position[0], 50.0f);
    qzSpawnPoint* start = nullptr;
    // Asks for at most one point. The pointer starts as null, so a stage without a start stops at
    // the next line and isn't read through.
    m_env->m_pSpawnManager->CollectPointsOfType(OBJECTTYPE_PLAYER, 1, &start);
    ASSERT_NE(start, nullptr);
    EXPECT_FLOAT_EQ(start->m_record.m_x, 30.0f) << "the first start moves to the definition point";
}

TEST_F(ChallengeRunnerTest, AClearPulsesTheControllerLights) {
    ChallengeRunner runner;
    // Set directly, without Clear, so only the light pulse of a cleared run is at work and the
    // save stays untouched.
    runner.m_result = ChallengeRunner::kResult_Cleared;
    runner.Update(kStep);
    // p = 2 x 1/60: red and green 225 - trunc(50p), blue trunc(225p), alpha 225.
    EXPECT_EQ(LightColour(), 224u | (224u << 8) | (7u << 16) | (225u << 24));
    Run(runner, 0.2f);
    // Reads the runner's own pulse time, so rounding in the added steps can't put the expected
    // colour one off.
    const float p = 2.0f * runner.m_pulseTime;
    const uint32_t redGreen = uint32_t(225 - int32_t(50.0f * p)), blue = uint32_t(225.0f * p);
    // Makes sure that the pulse has moved on visibly. Without it a time stuck near zero could
    // still match the formula.
    ASSERT_LT(redGreen, 215u);
    EXPECT_EQ(LightColour(), redGreen | (redGreen << 8) | (blue << 16) | (225u << 24));
    Run(runner, 0.3f);
    // The steps so far add up to just over half a second, so the direction has turned once and is
    // now negative.
    EXPECT_LT(runner.m_pulseDirection, 0.0f) << "turns after half a second";
}

TEST_F(ChallengeRunnerTest, TheDebugRunnerCountsTheClockAndEndsAtThreeMinutesOfPlay) {
    // This constructor takes the goal and limit directly, with no definition and no stage.
    ChallengeRunner runner(ChallengeRunner::kGoal_IronMan, 180.0f);
    SaveSlotRecord& record = SaveManager::Get()->GetActiveRecord();
    // One second short of the limit. The play time is set by hand on the record, while the session
    // clock is what the runner must move on by itself.
    record.fPlayTime = 179.0;
    SessionManager::Get()->m_clockTime = 0.0f;
    Run(runner, 0.5f);
    EXPECT_NEAR(SessionManager::Get()->m_clockTime, 0.5f, kStep);
    EXPECT_EQ(qzWorldManager::s_pendingState, qzWorldManager::kNoState);
    // Half a second over. The record has to be cut back to exactly 180 as the tally is requested,
    // so the overshoot of the last step never shows.
    record.fPlayTime = 180.5;
    runner.Update(kStep);
    EXPECT_EQ(qzWorldManager::s_pendingState, GAMESTATE_MENU_DEATHTALLY);
    EXPECT_EQ(record.fPlayTime, 180.0);
    EXPECT_EQ(runner.m_result, ChallengeRunner::kResult_Running) << "no clear or failure of its own";

    // In a stage it leaves the stage's state for the tally, as a death does.
    ChallengeRunner* staged = BuildChallenge({{"goal", "iron Man"}});
    ASSERT_EQ(staged->m_goal, ChallengeRunner::kGoal_IronMan);
    // The first half left the tally requested. Without dropping it, the check below would pass
    // even if the staged runner did nothing.
    DropStateRequest();
    // Set to -1 so that finding the challenge's state there afterwards proves that this update
    // wrote it.
    SessionFields::CheckpointState(*SessionManager::Get()) = -1;
    record.fPlayTime = 180.5;
    staged->Update(kStep);
    EXPECT_EQ(qzWorldManager::s_pendingState, GAMESTATE_MENU_DEATHTALLY);
    EXPECT_EQ(SessionFields::CheckpointState(*SessionManager::Get()), kChallenge10);
}

}  // namespace challenge_runner_test
