// The statistics screen on the interface rig with the kit's credits strings: pages, scrolling, culling and
// the time format; with the Steam stand-in holding global statistics, the totals and the averages.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "cinema/CreditsStatsEnv.h"
#include "fixture/qzDemoScreensWriter.h"
#include "hud/InterfaceRig.h"
#include "save/Achievements.h"
#include "save/SaveManager.h"
#include "steam/qzSteamApi.h"
#include "steam/qzSteamUserStats.h"
#include "support/qzOwnProcess.h"
#include "support/qzSteamStandIn.h"
#include "qzPlatform.h"
#include "qzSteamStats.h"
#include "qzTextComponent.h"

namespace credits_stats_env_test {

// Drives a CreditsStatsEnv frame by frame and checks it through the texts it holds, their offsets
// and its scroll root. SetUp puts the font, a save manager and the strings in place before a
// screen exists. A test may then rewrite the strings or fill in statistics, calls Open to build
// the screen for a player type, and feeds it one frame of buttons per Step. The active save record
// can outlive a test, so its player type is noted in SetUp and put back in TearDown.
class StatsRig : public InterfaceRig {
protected:
    void SetUp() override {
        InterfaceRig::SetUp();
        WritePixelTestFont(CreditsStatsEnv::kFont);
        // A manager that already exists is used as it is and m_saves stays null, so TearDown
        // destroys only one made here.
        if (!SaveManager::Exists()) m_saves = std::make_unique<SaveManager>();
        m_savedType = SaveManager::Get()->GetActiveRecord().uPlayerType;
        WriteStrings("zavodudov");
    }
    void TearDown() override {
        // The screen goes first, and the player type is put back while the save manager that holds
        // the record still exists.
        m_env.reset();
        SaveManager::Get()->GetActiveRecord().uPlayerType = m_savedType;
        m_saves.reset();
        InterfaceRig::TearDown();
    }
    // The kit's credits strings, Zavodudov's label as given.
    void WriteStrings(const std::string& secondLabel) {
        fixture::StringTableRecipe strings;
        strings.columns = {"English"};
        for (const auto& [key, text] : fixture::CreditsStrings()) {
            strings.rows.push_back(key);
            strings.cells.push_back({key == "map_zavodudov" ? secondLabel : text});
        }
        m_folder->Write(CreditsStatsEnv::kStrings, fixture::WriteStringTable(strings));
    }
    // The player type is in the record before the constructor runs. The reference returned holds
    // only until the next Open or TearDown.
    CreditsStatsEnv& Open(uint32_t playerType = 0) {
        SaveManager::Get()->GetActiveRecord().uPlayerType = playerType;
        m_env = std::make_unique<CreditsStatsEnv>();
        return *m_env;
    }
    // One frame: the buttons held in it, then the update. A call with none lets go of them, which
    // a second press of the same button needs.
    void Step(std::initializer_list<int> buttons = {}) {
        Input(buttons);
        m_env->Update(kStep);
    }
    bool Shows(const char* text) const { return m_env->FindText(text) != nullptr; }
    float OffsetY(const char* text) const {
        const qzTextComponent* found = m_env->FindText(text);
        // A missing text gives a value far from the negative offsets the tests expect, so their
        // comparison fails instead of dereferencing null.
        if (!found) return 1000.0f;
        qzVec3 offset;
        found->LoadOffset(offset);
        return offset.y;
    }

    std::unique_ptr<SaveManager> m_saves;
    std::unique_ptr<CreditsStatsEnv> m_env;
    uint32_t m_savedType = 0;
};

using CreditsStatsEnvTest = StatsRig;

TEST(CreditsStatsTimeTest, HoursAreCappedAndMinutesAndSecondsPadded) {
    struct Case {
        double seconds;
        const char* text;
    };
    // 3600000 s is 1000 hours and is held at 999, while 3599999 s is the last second below that.
    // 3725.5 s is 3600 + 2 * 60 + 5.5, and the half second is dropped.
    const Case cases[] = {{3600000.0, "999:00:00"}, {3725.5, "1:02:05"}, {0.0, "0:00:00"}, {3599999.0, "999:59:59"}};
    for (const Case& c : cases) {
        char text[32];
        CreditsStatsEnv::FormatTime(c.seconds, text, sizeof(text));
        EXPECT_STREQ(text, c.text) << c.seconds;
    }
}

TEST_F(CreditsStatsEnvTest, EachConfirmPressFlipsThePageOnceAndGoesBackToTheTop) {
    CreditsStatsEnv& env = Open();
    EXPECT_TRUE(Shows("Totals!"));
    // Without statistics every value is 0 and the divisor counts as 1.
    EXPECT_TRUE(Shows("Started game count 0"));
    Step({kDown});
    Step({kDown});
    // The first of the two frames is the press and moves nothing; the second scrolls 48 / 60 =
    // 0.8.
    EXPECT_NEAR(env.GetScrollRoot()->m_position.y, 0.8f, 1e-4f);
    // Held for many frames, confirm flips once.
    for (int i = 0; i < 30; ++i) Step({kA});
    EXPECT_EQ(env.GetPage(), CreditsStatsEnv::kPage_Averages);
    EXPECT_TRUE(Shows("Average!"));
    EXPECT_FLOAT_EQ(env.GetScrollRoot()->m_position.y, 0.0f);
    Step();
    Step({kA});
    EXPECT_EQ(env.GetPage(), CreditsStatsEnv::kPage_Totals);
    EXPECT_TRUE(Shows("Totals!"));
}

TEST_F(CreditsStatsEnvTest, UpAndDownScrollAt48UnitsASecondAndBothAt192) {
    CreditsStatsEnv& env = Open();
    Step({kUp});
    for (int i = 0; i < 60; ++i) Step({kUp});
    // The press frame reads no down time: 60 held frames of 48 / 60.
    EXPECT_NEAR(env.GetScrollRoot()->m_position.y, -48.0f, 1e-3f);
    // Down is new in this frame, so the position to measure from is taken after it, once both
    // buttons count as held.
    Step({kUp, kDown});
    const float before = env.GetScrollRoot()->m_position.y;
    Step({kUp, kDown});
    EXPECT_NEAR(env.GetScrollRoot()->m_position.y - before, 192.0f / 60.0f, 1e-3f);
}

TEST_F(CreditsStatsEnvTest, RowsBelowTheScreenShowOnlyOnceScrolledIn) {
    CreditsStatsEnv& env = Open();
    Step();
    const qzTextComponent* deaths = env.FindText("Deaths 0");
    ASSERT_NE(deaths, nullptr);
    qzVec3 offset;
    deaths->LoadOffset(offset);
    ASSERT_LT(offset.y, -20.0f);
    EXPECT_FALSE(deaths->IsVisible());
    EXPECT_TRUE(env.FindText("Totals!")->IsVisible());
    Step({kDown});
    // 30 held frames of 0.8 scroll 24 units, enough to bring the deaths row in and push the title
    // out.
    for (int i = 0; i < 30; ++i) Step({kDown});
    Step();
    EXPECT_TRUE(deaths->IsVisible());
    EXPECT_FALSE(env.FindText("Totals!")->IsVisible());
}

TEST_F(CreditsStatsEnvTest, AThreeLineLabelMovesTheNextRowDownByTwoRows) {
    WriteStrings("zavo\ndu\ndov");
    Open();
    EXPECT_FLOAT_EQ(OffsetY(MenuText("map_plains").c_str()), -11.2f);
    // Rows are 1.6 apart, so a one-line label here would leave the next row at -14.4; with three
    // lines it lies at -16.
    EXPECT_NEAR(OffsetY("zavo\ndu\ndov"), -12.8f, 1e-4f);
    EXPECT_NEAR(OffsetY(MenuText("map_flying").c_str()), -12.8f - 3.2f, 1e-4f);
}

TEST_F(CreditsStatsEnvTest, TheReapersRowElevenIsHisSepiaScene) {
    Open(2);
    // Row eleven lies ten steps of 1.6 below the first row's -11.2, at -27.2.
    EXPECT_NEAR(OffsetY("Sepia"), -11.2f - 1.6f * 10, 1e-4f);
    EXPECT_FALSE(Shows(MenuText("map_tower3").c_str()));
}

TEST_F(CreditsStatsEnvTest, GlobalStatisticsGiveTotalsAndAveragesOfWhatIsShown) {
    QZ_OWN_PROCESS();
    qzSteamStandIn steam(m_folder->Join("steam"));
    ASSERT_TRUE(steam.Running());
    qzSteamUserStats* stats = SteamUserStats();
    ASSERT_NE(stats, nullptr);
    stats->SetStat("Started", 4);
    stats->SetStat("NewGames", 6);
    stats->SetStat("GigaDeath", 9);
    stats->SetStat("StageCompletedCount_0", 8);
    stats->SetStat("StageDeaths_0", 10);
    stats->SetStat("StageDeaths_1", 7);
    stats->SetStat("StageHaul_0", 100);
    stats->SetStat("StageTime_0", 3600000.0f);
    stats->SetStat("StageTime_1", 61.0f);
    CreditsStatsEnv& env = Open();
    // The deaths are 10 + 7. The times add up to 3600061 s, or 1000 h 1 min 1 s: the total line is
    // neither capped nor padded, unlike the rows above it.
    for (const char* text : {"Started game count 4", "New game count 6", "Giga Killed count 9", "8", "10", "100",
                             "999:00:00", "0:01:01", "Deaths 17", "Haul 100", "Time 1000:1:1"}) {
        EXPECT_TRUE(Shows(text)) << text;
    }
    // The divisor is the 4 started games, so 6 new games give 1 and 9 kills give 2. Dividing the
    // summed 17 deaths would give 4, so the expected 3 tells the two ways of averaging apart.
    Step({kA});
    EXPECT_EQ(env.GetPage(), CreditsStatsEnv::kPage_Averages);
    // 8 / 4, 10 / 4 and 7 / 4 truncated; the total adds the shown 2 and 1; times are never divided.
    for (const char* text : {"Started game count 1", "New game count 1", "Giga Killed count 2", "2", "1", "25",
                             "999:00:00", "Deaths 3", "Haul 25", "Time 1000:1:1"}) {
        EXPECT_TRUE(Shows(text)) << text;
    }
}

}  // namespace credits_stats_env_test
