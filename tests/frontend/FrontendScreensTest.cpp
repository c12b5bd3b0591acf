/*
 * Checks the figures shown by the achievements screen and by the profile panel. The first half
 * calls static functions with an edition number and counts over the real achievement table and the
 * shared global save block, so it builds no screen. The second half writes a font, a sprite bank
 * and a string table into the rig's folder, formats values into a panel and reads the text back
 * from its render objects.
 */
#include <gtest/gtest.h>

#include <string>

#include "fixture/qzAnbWriter.h"
#include "fixture/qzStringTableWriter.h"
#include "save/Achievements.h"
#include "save/SaveData.h"
#include "frontend/AchievementsEnv.h"
#include "frontend/ProfileSummary.h"
#include "qzNotificationQueue.h"
#include "qzTextComponent.h"
#include "support/qzFontFixture.h"
#include "support/qzRenderTestEnv.h"
#include "support/qzTempFolder.h"

TEST(AchievementsEnvTest, TabsByEdition) {
    struct Case {
        int32_t edition;
        std::vector<uint32_t> groups;
    };
    // Edition 0 has three tabs, editions 1 to 3 have one each, group edition - 1, and numbers past
    // 3 have none.
    const Case cases[] = {{0, {0, 1, 2}}, {1, {0}}, {2, {1}}, {3, {2}}, {4, {}}, {5, {}}};
    for (const Case& c : cases) {
        uint32_t groups[AchievementsEnv::kMaxTabs] = {};
        const uint32_t count = AchievementsEnv::GetTabs(c.edition, groups);
        EXPECT_EQ(std::vector<uint32_t>(groups, groups + count), c.groups) << "edition " << c.edition;
    }
}

TEST(AchievementsEnvTest, CountsPagesAndOverallTotalsFollowTheEdition) {
    const qzAchievementRow* table = Achievements::GetTable();
    SaveGlobalBlock& save = SaveData::GetGlobalBlock();
    uint32_t firstGroupIndex = Achievements::kCount;
    for (uint32_t a = 0; a < Achievements::kCount; ++a) {
        // The save block is shared by the process, so earlier unlocks are cleared before counting.
        // The first row of group 0 is searched for, with kCount meaning not found.
        save.uAchievementUnlocked[a] = 0;
        if (table[a].campaignGroup == 0 && firstGroupIndex == Achievements::kCount) firstGroupIndex = a;
    }
    ASSERT_LT(firstGroupIndex, Achievements::kCount);
    save.uAchievementUnlocked[firstGroupIndex] = 1;
    const AchievementsEnv::Counts all = AchievementsEnv::Count(0);
    const AchievementsEnv::Counts reaper = AchievementsEnv::Count(3);
    // Four rows fill a page and a part page counts: 5 rows need (5 + 3) / 4 = 2.
    EXPECT_EQ(all.pages[0], (all.total[0] + 3) / 4);
    EXPECT_EQ(all.unlocked[0], 1u);
    EXPECT_EQ(all.overallTotal, all.total[0] + all.total[1] + all.total[2]);
    EXPECT_EQ(all.overallUnlocked, 1u);
    // Edition 3 counts group 2 alone, so the unlock in group 0 is missing there.
    EXPECT_EQ(reaper.overallTotal, reaper.total[2]);
    EXPECT_EQ(reaper.overallUnlocked, 0u);
    EXPECT_EQ(AchievementsEnv::Percent(1, 3), 33u);
    EXPECT_EQ(AchievementsEnv::Percent(0, 0), 0u);
}

class ProfileSummaryTest : public qzRenderTestEnv {
protected:
    void SetUp() override {
        qzRenderTestEnv::SetUp();
        CreateDevice();
        WritePixelTestFont("fonts/pressStart_8.fnt");
        fixture::AnbRecipe hud;
        hud.images = {fixture::SolidAnbImage(8, 8, 0xff00ffff)};
        hud.sequences = {{"profileClock", {{0, 0.1f, {}}}, {}}};
        m_folder->Write("HUD/HUD.anb", fixture::WriteAnb(hud));
        fixture::StringTableRecipe strings;
        strings.rows = {"gen_achievements"};
        strings.columns = {"English"};
        strings.cells = {{std::string("Feats")}};
        m_folder->Write("menus/menus.stb", fixture::WriteStringTable(strings));
    }
};

TEST_F(ProfileSummaryTest, PlayTimeAndFeatsAreCapped) {
    ProfileSummary panel(qzVec3(0.0f, 0.0f, 0.0f));
    struct Case {
        float seconds;
        uint32_t feats;
        const char* time;
        const char* featsText;
    };
    // 4000000 s is 1111 h 6 min 40 s; the hours stop at 999 while the minutes and seconds stay.
    const Case cases[] = {{3725.5f, 3, "1:02:05", "Feats: 3"}, {4000000.0f, 12345, "999:06:40", "Feats: 9999"}};
    for (const Case& c : cases) {
        panel.FormatPlayTime(c.seconds, c.feats);
        EXPECT_STREQ(panel.m_playTime->m_renderObject.GetText(), c.time);
        EXPECT_STREQ(panel.m_feats->m_renderObject.GetText(), c.featsText);
    }
    panel.SetVisible(false);
    EXPECT_FALSE(panel.m_name->IsVisible());
}
