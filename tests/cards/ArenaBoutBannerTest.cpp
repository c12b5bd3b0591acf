// The arena's end-of-bout banner: its captions by recording mode and bout, the duel's score, its timing and the
// next arena stage, the recording kept after the third bout, and the bout clock that makes it.
#include "cards/ArenaBoutBanner.h"

#include <gtest/gtest.h>

#include <string>

#include "fixture/qzStringTableWriter.h"
#include "hud/CaptionText.h"
#include "objects/HeroStageFixture.h"
#include "stage/tqWorld.h"
#include "support/qzStateRequest.h"

namespace arena_bout_banner_test {

// Drives the end-of-bout banner on a battleground stage with two heroes and checks what it shows,
// scores and requests. A test first fills the session with a mode, bout and score, because the
// banner reads them and counts the bout's win while it is constructed; updates then step it
// through its captions until a state request is pending. The session and the pending request are
// global, so tests set the first anew and teardown drops the second. The last tests let the first
// player's clock make the banner, and build stages that set that clock.
class ArenaBoutBannerTest : public HeroStageFixture {
protected:
    void SetUp() override {
        HeroStageFixture::SetUp();
        // Nothing below passes this world to a player, yet the clock tests find the banner in it,
        // so it has to exist before a player updates.
        m_world = new tqWorld(nullptr, 0);
        // Each caption key reads as itself.
        fixture::StringTableRecipe strings;
        strings.columns = {"English"};
        // The rival-win and match-win keys are absent because only the ChooseCaptions table uses
        // them, and it compares keys, not texts. A test that reads another caption through Text
        // needs its key added here.
        for (const char* key : {"challenge_intro_timeup", "challenge_intro_recorddone", "challenge_intro_goodluck",
                                "challenge_intro_viewdone", "challenge_intro_over", "challenge_intro_draw",
                                "challenge_intro_stalemate", "challenge_intro_youwin"}) {
            strings.rows.push_back(key);
            strings.cells.push_back({std::string(key)});
        }
        m_folder->Write("menus/menus.stb", fixture::WriteStringTable(strings));
        // Has to come before BuildStage, since the mode decides whether a stage gets a bout clock.
        m_stageMode = kGameStateMode_Battleground;
        BuildStage(fixture::LevelDesc{}, qzVec3(10.0f, 5.0f, 0.0f));
        m_first = AddHero(qzVec3(2.0f, 0.0f, 0.0f), 0);
        m_second = AddHero(qzVec3(8.0f, 0.0f, 0.0f), 1);
    }
    void TearDown() override {
        DropStateRequest();
        HeroStageFixture::TearDown();
        // Deleted after the base teardown, so the world outlives whatever that teardown releases.
        delete m_world;
    }
    // Call this before constructing a banner. Slots 0 and 1 hold the players' wins and slot 2 the
    // bout, counted from 0; slot 3 keeps its earlier value. The match result is cleared so that a
    // later nonzero value comes from the banner under test.
    static void Session(int32_t mode, int32_t bout, int32_t wins1, int32_t wins2) {
        SessionManager* session = SessionManager::Get();
        session->SetRecordMode(mode);
        session->m_recordingValues[0] = wins1;
        session->m_recordingValues[1] = wins2;
        session->m_recordingValues[2] = bout;
        session->m_matchResult = 0;
    }
    // Runs the banner as the frozen world does, for the given seconds; answers the state pending then.
    static int32_t Run(ArenaBoutBanner& banner, float seconds) {
        // Updates go on after a request is pending, so the answer is what stands at the end. At
        // about sixty steps a second, 1.05 s is some 63 updates, just past one caption of 1.0 s.
        for (float t = 0.0f; t < seconds; t += kStep) banner.Update(kStep);
        return qzWorldManager::s_pendingState;
    }
    static std::string Text(const ArenaBoutBanner& banner, uint32_t i) { return banner.GetCaption(i)->GetText(); }
    static bool Shown(const ArenaBoutBanner& banner, uint32_t i) { return banner.GetCaption(i)->m_shown; }

    tqWorld* m_world = nullptr;
    player_test::TestPlayer* m_first = nullptr;
    player_test::TestPlayer* m_second = nullptr;
};

TEST_F(ArenaBoutBannerTest, CaptionsFollowTheRecordingModeTheBoutAndTheScore) {
    using B = ArenaBoutBanner;
    struct Row {
        int32_t mode, bout, result, wins1, wins2;
        const char *first, *second, *third;
    };
    // In a duel, bouts 0 and 1 answer the draw key as third caption whatever the score. From bout
    // 2 on the wins decide it: 1 to 1 is a stalemate, 2 to 1 the match for player one, 0 to 2 for
    // the rival. The second caption follows the bout's result alone.
    const Row rows[] = {
        {1, 0, 0, 0, 0, "challenge_intro_timeup", "challenge_intro_goodluck", nullptr},
        {1, 2, 0, 0, 0, "challenge_intro_recorddone", "challenge_intro_goodluck", nullptr},
        {1, 3, 0, 0, 0, nullptr, "challenge_intro_goodluck", nullptr},
        {2, 1, 0, 0, 0, "challenge_intro_timeup", nullptr, nullptr},
        {2, 2, 0, 0, 0, "challenge_intro_viewdone", nullptr, nullptr},
        {2, -1, 0, 0, 0, nullptr, nullptr, nullptr},
        {3, 0, 1, 1, 0, "challenge_intro_timeup", "challenge_intro_youwin", "challenge_intro_draw"},
        {3, 1, 2, 0, 1, "challenge_intro_timeup", "challenge_intro_rivalwin", "challenge_intro_draw"},
        {3, 2, 0, 1, 1, "challenge_intro_over", "challenge_intro_draw", "challenge_intro_stalemate"},
        {3, 2, 1, 2, 1, "challenge_intro_over", "challenge_intro_youwin", "challenge_intro_youwinmatch"},
        {3, 3, 2, 0, 2, "challenge_intro_over", "challenge_intro_rivalwin", "challenge_intro_rivalwinmatch"},
        {0, 0, 0, 0, 0, nullptr, nullptr, nullptr},
    };
    // Two nulls match through the pointer comparison. A single null is unequal, and the check for
    // it keeps std::string from being built from a null pointer.
    auto same = [](const char* a, const char* b) { return a == b || (a && b && std::string(a) == b); };
    for (const Row& row : rows) {
        const B::Captions c = B::ChooseCaptions(row.mode, row.bout, row.result, row.wins1, row.wins2);
        EXPECT_TRUE(same(c.first, row.first)) << row.mode << " bout " << row.bout;
        EXPECT_TRUE(same(c.second, row.second)) << row.mode << " bout " << row.bout;
        EXPECT_TRUE(same(c.third, row.third)) << row.mode << " bout " << row.bout;
    }
}

TEST_F(ArenaBoutBannerTest, DrawnLastBoutOfAnEvenDuelEndsInStalemateAndTheArenaHub) {
    // The heroes stay as the fixture made them, level with each other, so this bout adds no win
    // and the score remains 1 to 1.
    Session(ArenaBoutBanner::kMode_Duel, 2, 1, 1);
    ArenaBoutBanner banner(m_env.get());
    EXPECT_EQ(banner.m_result, ArenaBoutBanner::kResult_Draw);
    EXPECT_EQ(Text(banner, 0), "challenge_intro_over");
    EXPECT_EQ(Text(banner, 1), "challenge_intro_draw");
    EXPECT_EQ(Text(banner, 2), "challenge_intro_stalemate");
    EXPECT_TRUE(Shown(banner, 0));
    EXPECT_FALSE(Shown(banner, 1));
    EXPECT_FALSE(Shown(banner, 2));
    // Frames each caption shows before the next step: 1.0 s, 1.0 s, then 1.2 s to the hub.
    auto framesUntil = [&](auto done) {
        // Counts updates until the condition holds, 0 if it already does. The limit of 200 turns a
        // banner that never advances into a failed comparison instead of an endless loop.
        int frames = 0;
        while (!done() && frames < 200) {
            banner.Update(kStep);
            ++frames;
        }
        return frames;
    };
    // 1.0 s is 60 steps and one more carries the timer past it; the tolerance of 2 absorbs
    // rounding in the summed steps. The 1.2 s wait below gives 72 + 1 in the same way.
    EXPECT_NEAR(framesUntil([&] { return Shown(banner, 1); }), 61, 2);
    // The bout number moves from 2 to 3 by the time the second caption appears, well before the
    // hub is requested.
    EXPECT_EQ(SessionManager::Get()->m_recordingValues[2], 3);
    EXPECT_FALSE(Shown(banner, 2));
    EXPECT_NEAR(framesUntil([&] { return Shown(banner, 2); }), 61, 2);
    EXPECT_NEAR(framesUntil([&] { return qzWorldManager::IsStatePending(); }), 73, 2);
    EXPECT_EQ(qzWorldManager::s_pendingState, ArenaBoutBanner::kArenaHub);
    EXPECT_EQ(banner.GetState(), ArenaBoutBanner::kState_Leaving);
    EXPECT_EQ(SessionManager::Get()->m_matchResult, 3) << "the guard reports a finished duel";
}

TEST_F(ArenaBoutBannerTest, BothPlayersDownCountsForPlayerOneThenGemsDecide) {
    Session(ArenaBoutBanner::kMode_Duel, 0, 0, 0);
    m_first->m_combat.m_health = 0.0f;
    m_second->m_combat.m_health = 0.0f;
    {
        ArenaBoutBanner banner(m_env.get());
        EXPECT_EQ(banner.m_result, ArenaBoutBanner::kResult_Player1);
        // The win is already counted here, before the first update.
        EXPECT_EQ(SessionManager::Get()->m_recordingValues[0], 1);
        // An early bout leads back to the battleground after its result.
        EXPECT_EQ(Run(banner, 2.1f), ArenaBoutBanner::kBattleground);
        EXPECT_EQ(SessionManager::Get()->m_matchResult, 0) << "the duel goes on";
    }
    m_first->m_combat.m_health = 0.0f;
    m_second->m_combat.m_health = 4.0f;
    EXPECT_EQ(ArenaBoutBanner::DecideResult(m_env.get()), ArenaBoutBanner::kResult_Player2);
    // With both players standing at equal health the tokens decide: 0 to 2 goes to player two, and
    // 2 to 2 below is a draw.
    m_first->m_combat.m_health = 4.0f;
    m_second->m_tokenCount = 2;
    EXPECT_EQ(ArenaBoutBanner::DecideResult(m_env.get()), ArenaBoutBanner::kResult_Player2);
    m_first->m_tokenCount = 2;
    EXPECT_EQ(ArenaBoutBanner::DecideResult(m_env.get()), ArenaBoutBanner::kResult_Draw);
}

TEST_F(ArenaBoutBannerTest, ThirdRecordedBoutShowsGoodLuckGoesToTheHubAndIsSavedWithTheBanner) {
    Session(ArenaBoutBanner::kMode_Record, 2, 0, 0);
    SessionManager* session = SessionManager::Get();
    // Made on the heap because deleting it is the step under test: the recording is saved in the
    // destructor.
    auto* banner = new ArenaBoutBanner(m_env.get());
    EXPECT_EQ(Text(*banner, 0), "challenge_intro_recorddone");
    EXPECT_EQ(Run(*banner, 1.05f), qzWorldManager::kNoState);
    EXPECT_TRUE(Shown(*banner, 1));
    EXPECT_EQ(session->m_recordingValues[2], 3);
    EXPECT_EQ(Run(*banner, 1.0f), ArenaBoutBanner::kArenaHub);
    EXPECT_EQ(session->m_matchResult, 1);
    session->m_recordingValues[3] = 7;  // the recording's length, which a save resets
    delete banner;
    EXPECT_EQ(session->m_recordingValues[3], 0);

    // Before the third bout nothing is saved.
    Session(ArenaBoutBanner::kMode_Record, 0, 0, 0);
    banner = new ArenaBoutBanner(m_env.get());
    // The 7 is a marker again. This banner never left bout 0, so its deletion has to leave the
    // marker alone.
    session->m_recordingValues[3] = 7;
    delete banner;
    EXPECT_EQ(session->m_recordingValues[3], 7);
}

TEST_F(ArenaBoutBannerTest, RunOutArenaClockHandsOneBannerToTheWorld) {
    Session(ArenaBoutBanner::kMode_Watch, 0, 0, 0);
    // At about 1/60 s a step the clock needs three updates: 0.04, 0.023, 0.007, then below zero.
    // The second player's two updates would use it up early if they counted.
    m_env->m_arenaTime = 0.04f;
    m_first->PostUpdate(kStep);
    EXPECT_EQ(m_world->m_pPauseObject, nullptr);
    m_second->PostUpdate(kStep);
    m_second->PostUpdate(kStep);
    EXPECT_EQ(m_world->m_pPauseObject, nullptr) << "the first player runs the clock";
    m_first->PostUpdate(kStep);
    m_first->PostUpdate(kStep);
    auto* banner = dynamic_cast<ArenaBoutBanner*>(m_world->m_pPauseObject);
    ASSERT_NE(banner, nullptr);
    EXPECT_EQ(m_world->m_pauseKind, tqWorld::kPause_Player);
    EXPECT_TRUE(m_world->m_bPauseObjectOwned);
    m_first->PostUpdate(kStep);
    EXPECT_EQ(m_world->m_pPauseObject, banner) << "made once";
}

TEST_F(ArenaBoutBannerTest, BoutIntroHoldsTheClock) {
    Session(ArenaBoutBanner::kMode_Watch, 0, 0, 0);
    m_env->m_arenaTime = 0.04f;
    m_first->m_stateMachine.m_state = Player::kStateArenaIntro;
    // Five steps are about 0.083 s, twice what the clock has left, so an intro that let it run
    // would show up here.
    for (int i = 0; i < 5; ++i) m_first->PostUpdate(kStep);
    EXPECT_FLOAT_EQ(m_env->m_arenaTime, 0.04f);
    EXPECT_EQ(m_world->m_pPauseObject, nullptr);
    m_first->m_stateMachine.m_state = Player::kStateIdle;
    for (int i = 0; i < 3; ++i) m_first->PostUpdate(kStep);
    EXPECT_NE(m_world->m_pPauseObject, nullptr);
}

// The battleground's clock starts with the stage, at the length its "arena" point names.
class ArenaBoutClockTest : public StageObjectFixture {};

TEST_F(ArenaBoutClockTest, StageStartsTheBoutClock) {
    struct Row {
        const char* boutTime;  // null: no such key
        float seconds;
    };
    // Zero, negative, too large, non-numeric and empty values fall back to the default length, and
    // so does a number with trailing characters such as "8s": the whole text has to parse.
    const Row rows[] = {{nullptr, tqEnv::kBoutTime}, {"8", 8.0f},          {"2.5", 2.5f},
                        {"0", tqEnv::kBoutTime}, {"-4", tqEnv::kBoutTime}, {"601", tqEnv::kBoutTime},
                        {"nan", tqEnv::kBoutTime}, {"8s", tqEnv::kBoutTime}, {"", tqEnv::kBoutTime}};
    m_stageMode = kGameStateMode_Battleground;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.boutTime ? row.boutTime : "(none)");
        fixture::LevelDesc level;
        std::vector<fixture::LevelPropertyDesc> keys;
        // The null row adds no key at all, unlike the last row, which adds the key with an empty
        // value.
        if (row.boutTime) keys.push_back({"boutTime", row.boutTime});
        level.namedPoints.push_back(fixture::InViewNode("arena", 0, 0.0f, 0.0f, keys));
        BuildStage(level);
        EXPECT_FLOAT_EQ(m_env->m_arenaTime, row.seconds);
    }
    // Only the battleground has a bout clock.
    m_stageMode = kGameStateMode_Event;
    fixture::LevelDesc level;
    level.namedPoints.push_back(fixture::InViewNode("arena", 0, 0.0f, 0.0f, {{"boutTime", "8"}}));
    BuildStage(level);
    EXPECT_EQ(m_env->m_arenaTime, 0.0f);
}

}  // namespace arena_bout_banner_test
