/*
 * Checks how the pack files present decide the edition, and how the edition decides the window
 * title and the save folder. The choice is tested first through a fake file lookup, which answers
 * from one global list and logs each question in another. The titles are tested by setting the
 * edition directly, and the whole detection by running it in a temporary directory with real
 * files. The chosen edition is global and outlives a test, so each test sets or detects its own
 * before reading titles.
 */
#include "game/Game.h"

#include "qzFileReader.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace game_test {

namespace {
// The lookup is a plain function and cannot capture anything, so its answers and its log are
// globals that a test fills or clears before the call.
std::vector<std::string> g_present;
std::vector<std::string> g_asked;

bool FakeExists(const char* path) {
    // Logged before the search, so names that are missing are recorded too.
    g_asked.push_back(path);
    for (const std::string& p : g_present)
        if (p == path) return true;
    return false;
}

std::string Join(const std::vector<std::string>& names) {
    std::string out;
    for (const std::string& n : names) out += (out.empty() ? "" : ", ") + n;
    // An empty list gets a visible word, so a failure message never ends in nothing.
    return out.empty() ? "(none)" : out;
}

// Runs the detection in a fresh directory holding the given files; the per-user folders go there too.
struct DataDirectory {
    explicit DataDirectory(const std::vector<const char*>& files) {
        // mkdtemp writes the final name over the six X's, so this must be a writable array and not
        // a string literal.
        char pattern[] = "/tmp/qzEditionXXXXXX";
        path = mkdtemp(pattern);
        setenv("XDG_DATA_HOME", path.c_str(), 1);
        // The old directory is saved before the change, and the change comes before the files are
        // made, because their names are relative.
        previous = std::filesystem::current_path();
        std::filesystem::current_path(path);
        for (const char* f : files) {
            FILE* file = std::fopen(f, "wb");
            std::fputs("pack", file);
            std::fclose(file);
        }
    }
    ~DataDirectory() {
        // Step out of the directory before deleting it; the removal also takes any save folder
        // created inside.
        std::filesystem::current_path(previous);
        std::filesystem::remove_all(path);
    }
    std::string path;
    std::filesystem::path previous;
};
}  // namespace

TEST(GameEdition, StoryPacksChooseTheEdition) {
    // The packs rank tolvin, vorozer, plague, king, battle, and the first one present leads.
    // Plague beside tolvin widens the first edition to the full one, while vorozer and plague
    // together still give the reaper's. Names outside these five count for nothing, and -1 means
    // no edition.
    const struct {
        std::vector<std::string> packs;
        int32_t edition;
    } cases[] = {
        {{"story_tolvin.pak", "story_plague.pak"}, kEdition_All},
        {{"story_tolvin.pak", "story_plague.pak", "story_vorozer.pak", "story_king.pak"}, kEdition_All},
        {{"story_tolvin.pak"}, kEdition_First},
        {{"story_tolvin.pak", "story_vorozer.pak"}, kEdition_First},
        {{"story_vorozer.pak", "story_plague.pak"}, kEdition_Reaper},
        {{"story_vorozer.pak"}, kEdition_Reaper},
        {{"story_plague.pak"}, kEdition_Alchemist},
        {{"story_plague.pak", "story_king.pak"}, kEdition_Alchemist},
        {{"story_king.pak"}, kEdition_Crowned},
        {{"story_king.pak", "battle_global.pak"}, kEdition_Crowned},
        {{"battle_global.pak"}, kEdition_Battle},
        {{}, -1},
        {{"story.pak", "global.pak"}, -1},
    };
    for (const auto& c : cases) {
        g_present = c.packs;
        EXPECT_EQ(Game::ChooseEdition(FakeExists), c.edition) << "packs: " << Join(c.packs);
    }
}

TEST(GameEdition, FirstCampaignWithoutPlagueIgnoresTheVorozerPack) {
    g_present = {"story_tolvin.pak", "story_vorozer.pak"};
    // The table test above also fills the log, so it is emptied here to hold this one call's
    // questions.
    g_asked.clear();
    EXPECT_EQ(Game::ChooseEdition(FakeExists), kEdition_First);
    // The exact order matters: tolvin is found, plague is missing, and the search ends without
    // asking for vorozer.
    EXPECT_EQ(Join(g_asked), "story_tolvin.pak, story_plague.pak");
}

TEST(GameEdition, TitlesFollowTheEdition) {
    // The two titles differ only for the full edition, whose save folder leaves out the subtitle.
    const struct {
        int32_t edition;
        const char* saveFolder;
        const char* window;
    } cases[] = {
        {kEdition_All, "Tolvin Ostrel", "Tolvin Ostrel: Amber Lattice"},
        {kEdition_First, "Tolvin Ostrel: Oath of Embers", "Tolvin Ostrel: Oath of Embers"},
        {kEdition_Alchemist, "Tolvin Ostrel: Rite of Cinders", "Tolvin Ostrel: Rite of Cinders"},
        {kEdition_Reaper, "Tolvin Ostrel: Vow of Ashes", "Tolvin Ostrel: Vow of Ashes"},
    };
    for (const auto& c : cases) {
        Game::SetEdition(c.edition);
        EXPECT_EQ(Installation::GetEdition(), c.edition);
        EXPECT_STREQ(Game::GetSaveFolderTitle(), c.saveFolder) << "edition " << c.edition;
        EXPECT_STREQ(Game::GetWindowTitle(), c.window) << "edition " << c.edition;
    }
}

TEST(GameEdition, EditionsWithoutTitlesStillGetDistinctOnes) {
    Game::SetEdition(kEdition_Crowned);
    // Copied into a string, so the text can still be compared after the edition changes.
    const std::string crowned = Game::GetWindowTitle();
    EXPECT_FALSE(crowned.empty());
    EXPECT_STREQ(Game::GetSaveFolderTitle(), crowned.c_str());
    Game::SetEdition(kEdition_Battle);
    const std::string battle = Game::GetWindowTitle();
    EXPECT_FALSE(battle.empty());
    EXPECT_NE(battle, crowned);
    for (int32_t e = kEdition_All; e <= kEdition_Reaper; ++e) {
        Game::SetEdition(e);
        EXPECT_NE(Game::GetWindowTitle(), crowned) << "edition " << e;
        EXPECT_NE(Game::GetWindowTitle(), battle) << "edition " << e;
    }
}

TEST(GameEdition, DetectReadsTheWorkingDirectory) {
    DataDirectory data({"story_vorozer.pak", "story_plague.pak"});
    EXPECT_TRUE(Game::DetectEdition());
    EXPECT_EQ(Installation::GetEdition(), kEdition_Reaper);
    EXPECT_STREQ(Game::GetWindowTitle(), "Tolvin Ostrel: Vow of Ashes");
    const std::string folder = qzFileReader::GetSaveFolder();
    // Searching backwards from position 0 can match only at the start, so this tests that the save
    // folder lies under the temporary directory.
    EXPECT_EQ(folder.rfind(data.path, 0), 0u) << folder;
    EXPECT_NE(folder.find("Vow of Ashes"), std::string::npos) << folder;
    EXPECT_TRUE(std::filesystem::is_directory(folder)) << folder;
}

TEST(GameEdition, SavesGoToTheEditionsSaveFolderTitle) {
    // The folder cannot be compared with the title directly: "Tolvin Ostrel: Oath of Embers"
    // becomes "Tolvin Ostrel - Oath of Embers" on disk, while the window keeps the colon.
    const struct {
        std::vector<const char*> packs;
        const char* folder;
        const char* window;
    } cases[] = {
        {{"story_tolvin.pak", "story_plague.pak"}, "/Fennick Lane Games/Tolvin Ostrel", "Tolvin Ostrel: Amber Lattice"},
        {{"story_tolvin.pak"}, "/Fennick Lane Games/Tolvin Ostrel - Oath of Embers", "Tolvin Ostrel: Oath of Embers"},
    };
    for (const auto& c : cases) {
        DataDirectory data(c.packs);
        ASSERT_TRUE(Game::DetectEdition());
        EXPECT_EQ(std::string(qzFileReader::GetSaveFolder()), data.path + c.folder);
        EXPECT_STREQ(Game::GetWindowTitle(), c.window);
    }
}

TEST(GameEditionDeathTest, NoStoryOrBattlePackStops) {
    DataDirectory data({"global.pak"});
    // The detection runs in a child process, so its abort does not end the test run; "false" is a
    // pattern that must appear in the child's error output.
    EXPECT_DEATH(Game::DetectEdition(), "false");
}

}  // namespace game_test
