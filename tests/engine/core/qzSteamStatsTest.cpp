/*
 * Checks how qzSteamStats maps a table row and a suffix number to a named Steam statistic, and
 * what it answers when a value is missing, mistyped or too large. The environment variables have
 * to be set before SteamAPI_Init, followed by qzPlatform's Init and SetTable, before statistics
 * are used. Values are also read straight through SteamUserStats(), so names are checked apart
 * from the class's own lookup.
 */
#include "qzSteamStats.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "qzPlatform.h"
#include "steam/qzSteamApi.h"
#include "steam/qzSteamUserStats.h"
#include "support/qzTempFolder.h"

namespace {
const qzSteamStatRow kRows[] = {
    {"Deaths", kStatType_Int, 0, 0},
    {"BestTime", kStatType_Float, 4, 1},
};
}  // namespace

TEST(qzSteamStatsTest, RowsAreNamedBySuffixAndTyped) {
    qzTempFolder folder;
    setenv("QZ_STEAM_RUNNING", "1", 1);
    setenv("QZ_STEAM_FOLDER", folder.Join("steam").c_str(), 1);
    ASSERT_TRUE(SteamAPI_Init());
    qzPlatform::Get().Init();
    qzSteamStats::SetTable(kRows, 2);

    // Suffix -1 means the bare name "Deaths"; suffix 0 is a real suffix and gives "Deaths_0".
    qzSteamStats::SetInt(0, -1, 12);
    qzSteamStats::SetInt(0, 0, 3);
    qzSteamStats::SetFloat(1, 2, 61.5f);
    int32_t bare = 0;
    int32_t suffixed = 0;
    float time = 0.0f;
    ASSERT_TRUE(SteamUserStats()->GetStat("Deaths", &bare));
    ASSERT_TRUE(SteamUserStats()->GetStat("Deaths_0", &suffixed));
    ASSERT_TRUE(SteamUserStats()->GetStat("BestTime_2", &time));
    EXPECT_EQ(bare, 12);
    EXPECT_EQ(suffixed, 3);
    EXPECT_EQ(time, 61.5f);

    EXPECT_EQ(qzSteamStats::GetInt(0, -1), 12);
    EXPECT_EQ(qzSteamStats::GetGlobalInt64(0, 0), 3);
    EXPECT_DOUBLE_EQ(qzSteamStats::GetGlobalDouble(1, 2), 61.5);

    // A row of the other type, or past the table, is ignored and reads as 0.
    qzSteamStats::SetFloat(0, -1, 99.0f);
    EXPECT_EQ(qzSteamStats::GetInt(0, -1), 12);
    EXPECT_EQ(qzSteamStats::GetFloat(0, -1), 0.0f);
    EXPECT_EQ(qzSteamStats::GetInt(1, 2), 0);
    // The table has two rows, so row 2 is the first index past it.
    EXPECT_EQ(qzSteamStats::GetInt(2, -1), 0);
    EXPECT_EQ(qzSteamStats::GetInt(0, 5), 0) << "a statistic Steam never filled reads as 0";
}

TEST(qzSteamStatsTest, NothingHappensWithoutSteam) {
    // The environment belongs to the whole process, so a value set by an earlier test has to be
    // removed.
    unsetenv("QZ_STEAM_RUNNING");
    SteamAPI_Init();
    qzPlatform::Get().Init();
    qzSteamStats::SetTable(kRows, 2);
    qzSteamStats::SetInt(0, -1, 12);
    EXPECT_EQ(qzSteamStats::GetInt(0, -1), 0);
    EXPECT_EQ(SteamUserStats(), nullptr);
}

TEST(qzSteamStatsTest, ValuesOutsideTheTypeReadAsUnset) {
    qzTempFolder folder;
    setenv("QZ_STEAM_RUNNING", "1", 1);
    setenv("QZ_STEAM_FOLDER", folder.GetPath().c_str(), 1);
    // 1e300 fits neither a 32-bit integer nor a float, while -2147483648 is the lowest int32_t and
    // must still be accepted.
    const std::string document =
        "Deaths 1e300\nDeaths_0 2147483648\nDeaths_1 -2147483648\nBestTime_2 1e300\nBestTime_3 -0.25\n";
    folder.Write("stats.txt", fixture::Bytes(document.begin(), document.end()));
    ASSERT_TRUE(SteamAPI_Init());
    qzPlatform::Get().Init();
    ASSERT_TRUE(SteamUserStats()->RequestCurrentStats());
    qzSteamStats::SetTable(kRows, 2);

    // A starting value other than 0 shows whether a failed GetStat wrote to the variable.
    int32_t deaths = 7;
    EXPECT_FALSE(SteamUserStats()->GetStat("Deaths", &deaths));
    EXPECT_EQ(deaths, 7) << "an out-of-range value leaves the caller's value";
    EXPECT_EQ(qzSteamStats::GetInt(0, -1), 0);
    EXPECT_EQ(qzSteamStats::GetInt(0, 0), 0) << "2^31 is past the top of a 32-bit statistic";
    EXPECT_EQ(qzSteamStats::GetInt(0, 1), INT32_MIN);
    EXPECT_EQ(qzSteamStats::GetFloat(1, 2), 0.0f);
    EXPECT_EQ(qzSteamStats::GetFloat(1, 3), -0.25f);
    EXPECT_EQ(qzSteamStats::GetGlobalInt64(0, -1), 0);
}
