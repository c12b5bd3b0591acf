// The achievements checklist screen: tabs by edition, paging with key repeat, the subtitles and the Steam sync.
#include "frontend/AchievementsEnv.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "fixture/qzAnbWriter.h"
#include "fixture/qzInputWriter.h"
#include "fixture/qzStringTableWriter.h"
#include "save/Achievements.h"
#include "game/Game.h"
#include "save/SaveData.h"
#include "hud/CharacterPortraitIcon.h"
#include "qzAnimComponent.h"
#include "qzControllerDevicePC.h"
#include "qzInput.h"
#include "qzInputMap.h"
#include "qzKeyboard.h"
#include "qzPlatform.h"
#include "qzRenderPass.h"
#include "qzTextComponent.h"
#include "steam/qzSteamApi.h"
#include "steam/qzSteamUserStats.h"
#include "support/qzFontFixture.h"
#include "support/qzRenderTestEnv.h"
#include "support/qzTempFolder.h"

namespace {
// The same numbers name the buttons in the input map and index the device's button values in
// Frame, so both must use them alike.
enum Pad { kUp = 0, kDown = 1, kLeft = 2, kRight = 3 };

// Builds the files the screen reads, opens it for a chosen edition and feeds it input frame by
// frame. The save block and the edition belong to the whole process, so SetUp notes both and
// TearDown puts them back.
class AchievementsScreenTest : public qzRenderTestEnv {
protected:
    void SetUp() override {
        qzRenderTestEnv::SetUp();
        CreateDevice();
        qzPlatform::Get().SetLanguage(0);
        WritePixelTestFont("fonts/pressStart_8.fnt");
        // The usual texts; a test that needs others calls WriteStrings again before Open and so
        // replaces the file.
        WriteStrings("%u of %u, %u%%", "All: %u of %u, %u%%");
        fixture::AnbRecipe icons;
        icons.images = {fixture::SolidAnbImage(4, 4, 0xff00ff00)};
        // An entry's icon shows "empty" while it is locked and "victory" once it is unlocked, so
        // the bank needs both names.
        icons.sequences = {{"empty", {{0, 0.1f, {}}}, {}}, {"victory", {{0, 0.1f, {}}}, {}}};
        m_folder->Write("menus/featsIcons.anb", fixture::WriteAnb(icons));
        m_map = fixture::WriteInputMap({{"up", {{{fixture::kPad, kUp}}}},
                                        {"down", {{{fixture::kPad, kDown}}}},
                                        {"left", {{{fixture::kPad, kLeft}}}},
                                        {"right", {{{fixture::kPad, kRight}}}}});
        m_folder->Write(qzInputMap::kFileName, m_map);
        m_input = std::make_unique<qzInput>();
        // Gets a pointer to the bytes in m_map, not a copy, which is why they are a member and not
        // a local.
        m_input->GetController(0)->BindActions(qzInputMap::FixUp(m_map.data(), m_map.size(), "test map"));
        // Copied before the flags are cleared; the other way round, TearDown would restore the
        // cleared flags.
        m_saved = SaveData::GetGlobalBlock();
        for (uint32_t& flag : SaveData::GetGlobalBlock().uAchievementUnlocked) flag = 0;
        m_edition = Installation::GetEdition();
    }
    void TearDown() override {
        // The screen goes first, while the input and render device still exist: its destruction
        // also switches the render passes back on.
        m_screen.reset();
        SaveData::GetGlobalBlock() = m_saved;
        Game::SetEdition(m_edition);
        m_input.reset();
        qzRenderTestEnv::TearDown();
    }
    void WriteStrings(const char* subtitle, const char* total) {
        fixture::StringTableRecipe strings;
        strings.columns = {"English"};
        const std::pair<const char*, const char*> rows[] = {
            {"achievements_checklist_title", "Feats"},
            {"achievements_checklist_subtitle", subtitle},
            {"achievements_checklist_subtitletotal", total},
            {"steam_sync_start", "F4: sync"},
            {"steam_sync_syncing", "Syncing"},
            {"steam_sync_done", "Done"}};
        for (const auto& row : rows) {
            strings.rows.push_back(row.first);
            strings.cells.push_back({std::string(row.second)});
        }
        m_folder->Write("menus/menus.stb", fixture::WriteStringTable(strings));
    }
    // Sets the edition before the screen is built; edition 0 gives three tabs and edition 1 gives
    // one. Meant to be called once per test: a second call would build the new screen before the
    // old one is destroyed.
    AchievementsEnv& Open(int32_t edition) {
        Game::SetEdition(edition);
        m_screen = std::make_unique<AchievementsEnv>(false);
        return *m_screen;
    }
    // A button listed in consecutive calls counts as held, which drives the key repeat. An empty
    // list releases everything and only lets time pass.
    void Frame(std::initializer_list<int> buttons, float dt) {
        float* values = m_input->GetDevice()->m_buttonValues[0];
        for (int b = 0; b < qzController::kButtons; ++b) values[b] = 0.0f;
        for (int b : buttons) values[b] = 1.0f;
        m_input->GetController(0)->Update(dt);
        m_screen->Update(dt);
    }
    fixture::Bytes m_map;
    std::unique_ptr<qzInput> m_input;
    std::unique_ptr<AchievementsEnv> m_screen;
    SaveGlobalBlock m_saved;
    int32_t m_edition = 0;
};
}  // namespace

TEST_F(AchievementsScreenTest, OneCampaignHasOneTabNoArrowsNoTotalAndNothingUnlockedReadsZero) {
    AchievementsEnv& screen = Open(1);
    EXPECT_EQ(screen.GetTabCount(), 1u);
    EXPECT_EQ(screen.GetTabArrows(), nullptr);
    EXPECT_EQ(screen.GetTotal(), nullptr);
    // Without the total line the subtitle sits at -10.16; with it, in the edition with three tabs,
    // at -9.6.
    EXPECT_FLOAT_EQ(screen.GetSubtitle()->m_position.y, -10.16f);
    const uint32_t total = screen.GetCounts().total[0];
    // The total comes from the screen's own counts, so the test holds when the achievement table
    // grows.
    EXPECT_EQ(std::string(screen.GetSubtitle()->m_renderObject.GetText()), "0 of " + std::to_string(total) + ", 0%");
    ASSERT_NE(screen.GetPage(), nullptr);
    ASSERT_EQ(screen.GetPage()->GetEntries().size(), 4u);
    for (AchievementEntryText* entry : screen.GetPage()->GetEntries()) {
        EXPECT_FALSE(entry->IsUnlocked());
        EXPECT_TRUE(entry->GetIcon()->IsSequence("empty"));
        EXPECT_EQ(entry->GetName()->m_renderObject.m_colour, AchievementEntryText::kNameLocked);
    }
    // While the screen shows, passes 2 to 7 are off; they come back with it gone.
    EXPECT_EQ(qzRenderPass::Get(qzRenderPass::kPass_Screen)->m_enabled, 0);
    // Destroyed here rather than in TearDown so that the passes can be checked afterwards.
    m_screen.reset();
    for (uint32_t p = 2; p <= 7; ++p) EXPECT_EQ(qzRenderPass::Get(p)->m_enabled, 1) << p;
}

TEST_F(AchievementsScreenTest, PagesWrapWithKeyRepeatAndTabsSlideBetweenCampaigns) {
    SaveData::GetGlobalBlock().uAchievementUnlocked[0] = 1;
    AchievementsEnv& screen = Open(0);
    ASSERT_EQ(screen.GetTabCount(), 3u);
    ASSERT_NE(screen.GetTotal(), nullptr);
    EXPECT_FLOAT_EQ(screen.GetSubtitle()->m_position.y, -9.6f);
    EXPECT_TRUE(screen.GetPage()->GetEntries()[0]->IsUnlocked());
    EXPECT_TRUE(screen.GetPage()->GetEntries()[0]->GetIcon()->IsSequence("victory"));
    const uint32_t pages = screen.GetCounts().pages[0];
    // The held-key check below steps through pages 1 and 2, which must exist.
    ASSERT_GE(pages, 3u);

    Frame({kUp}, 0.125f);
    EXPECT_EQ(screen.GetCurrentPage(), pages - 1) << "up from the first page wraps to the last";
    // Fetched after the flip, so this is the page sliding in, not the one that left.
    AchievementCard* old = screen.GetPage();
    EXPECT_EQ(old->GetState(), AchievementCard::kState_InFromBelow);
    // One more frame of 0.125 s, with the button released, is enough for the slide to finish.
    Frame({}, 0.125f);
    EXPECT_EQ(screen.GetPage()->GetState(), AchievementCard::kState_Idle);

    // Held: at once, then after 0.3 s, then every 0.125 s.
    std::vector<uint32_t> pagesSeen;
    for (int i = 0; i < 6; ++i) {
        Frame({kDown}, 0.125f);
        pagesSeen.push_back(screen.GetCurrentPage());
    }
    // The first press wraps from the last page to 0. The held time is then 0.125, 0.25 and 0.375
    // s, so the fourth frame is the first past 0.3 and moves to page 1; each later frame moves one
    // more. With exactly three pages the last step wraps, hence 3 % pages.
    EXPECT_EQ(pagesSeen, (std::vector<uint32_t>{0, 0, 0, 1, 2, 3 % pages}));

    // Releases the button and lets the slide end, since a tab change is refused while a page is
    // moving.
    Frame({}, 0.125f);
    Frame({kRight}, 0.125f);
    EXPECT_EQ(screen.GetTab(), 1u);
    EXPECT_EQ(screen.GetPage()->GetGroup(), 1u);
    EXPECT_EQ(screen.GetPage()->GetPage(), 0u) << "each tab keeps its own page";
    EXPECT_FALSE(screen.GetTabIcon(0)->IsSelected());
    EXPECT_TRUE(screen.GetTabIcon(1)->IsSelected());
    Frame({}, 0.125f);
    Frame({kLeft}, 0.125f);
    EXPECT_EQ(screen.GetTab(), 0u);
    // Tab 0 is back on the page where the held button left it.
    EXPECT_EQ(screen.GetCurrentPage(), 3 % pages);
    Frame({kLeft}, 0.125f);
    EXPECT_EQ(screen.GetTab(), 0u) << "no tab change while the page slides";
    // Half a second without input: the slide ends, and the next left is a fresh press.
    for (int i = 0; i < 4; ++i) Frame({}, 0.125f);
    Frame({kLeft}, 0.125f);
    EXPECT_EQ(screen.GetTab(), 2u) << "left from the first tab wraps";
}

TEST_F(AchievementsScreenTest, F4PushesEachUnlockedAchievementToSteamOnce) {
    setenv("QZ_STEAM_RUNNING", "1", 1);
    // Both variables must be set before SteamAPI_Init. The folder lies under this test's own root,
    // so it starts with no stored achievements.
    setenv("QZ_STEAM_FOLDER", (m_root + "/steam").c_str(), 1);
    ASSERT_TRUE(SteamAPI_Init());
    // The stand-in keeps what an earlier test pushed in the process: it reads this test's empty folder instead.
    ASSERT_TRUE(SteamUserStats()->RequestCurrentStats());
    const qzAchievementRow* table = Achievements::GetTable();
    // Only entries 0 and 5 are unlocked, so the sync has to step over 1 to 4 between its two
    // pushes.
    SaveData::GetGlobalBlock().uAchievementUnlocked[0] = 1;
    SaveData::GetGlobalBlock().uAchievementUnlocked[5] = 1;
    AchievementsEnv& screen = Open(0);
    qzKeyboard* keyboard = qzKeyboard::GetIfExists();
    ASSERT_NE(keyboard, nullptr);

    keyboard->m_pressed[AchievementsEnv::kKeyF4] = 1.0f;
    Frame({}, 0.0f);
    // Let go again, so that the following frames don't see another press.
    keyboard->m_pressed[AchievementsEnv::kKeyF4] = 0.0f;
    // The press only starts the sync: index 0 is still to be pushed, and the next update pushes it
    // without waiting 0.25 s.
    EXPECT_EQ(screen.GetSyncIndex(), 0);
    EXPECT_STREQ(screen.GetStatus()->m_renderObject.GetText(), "Syncing");
    Frame({}, 0.1f);
    EXPECT_EQ(screen.GetSyncIndex(), 1);
    EXPECT_TRUE(SteamUserStats()->IsAchieved(table[0].apiName));
    EXPECT_FALSE(SteamUserStats()->IsAchieved(table[5].apiName)) << "one every 0.25 s";
    Frame({}, 0.25f);
    EXPECT_TRUE(SteamUserStats()->IsAchieved(table[5].apiName));
    EXPECT_FALSE(SteamUserStats()->IsAchieved(table[1].apiName)) << "locked ones are skipped";
    Frame({}, 0.25f);
    // Nothing unlocked is left after entry 5, so the index runs to the end in a single update.
    EXPECT_EQ(screen.GetSyncIndex(), int32_t(Achievements::kCount));
    EXPECT_STREQ(screen.GetStatus()->m_renderObject.GetText(), "Done");

    // The done line (its 2 s counted from that update on) fades, then goes; F4 again does nothing.
    Frame({}, 1.25f);
    EXPECT_EQ(screen.GetStatus()->m_renderObject.m_colour, 0xFFC0C0C8u) << "0.5 s left";
    Frame({}, 0.25f);
    EXPECT_EQ(screen.GetStatus()->m_renderObject.m_colour, 0xFF606060u);
    EXPECT_TRUE(screen.GetStatus()->IsVisible());
    Frame({}, 0.25f);
    EXPECT_FALSE(screen.GetStatus()->IsVisible());
    keyboard->m_pressed[AchievementsEnv::kKeyF4] = 1.0f;
    Frame({}, 0.0f);
    // The index stays at the end and the line stays hidden, so a finished sync does not start over
    // on this screen.
    EXPECT_EQ(screen.GetSyncIndex(), int32_t(Achievements::kCount));
    EXPECT_FALSE(screen.GetStatus()->IsVisible());
    // Shut down before the variables are removed, so that later tests in the process don't find
    // Steam running.
    SteamAPI_Shutdown();
    unsetenv("QZ_STEAM_RUNNING");
    unsetenv("QZ_STEAM_FOLDER");
}

TEST_F(AchievementsScreenTest, SubtitleTextsAreCheckedFormatsNotPrintfFormats) {
    // "%s" and "%n" would read and write through the counts taken as pointers.
    WriteStrings("%u %s%n done", "%x of %u");
    // Capturing starts before Open because the texts are formatted, and the messages logged, while
    // the screen is being built.
    StartLogCapture();
    AchievementsEnv& screen = Open(0);
    const std::string log = StopLogCapture();
    const AchievementsEnv::Counts& counts = screen.GetCounts();
    // Only %u is filled in, here with the unlocked count 0; the other conversions stay in the text
    // as written.
    EXPECT_EQ(std::string(screen.GetSubtitle()->m_renderObject.GetText()), "0 %s%n done");
    ASSERT_NE(screen.GetTotal(), nullptr);
    // The refused %x uses up no value, so the %u after it still receives the first one, the
    // overall unlocked count.
    EXPECT_EQ(std::string(screen.GetTotal()->m_renderObject.GetText()), "%x of " + std::to_string(counts.overallUnlocked));
    EXPECT_NE(log.find("Text \"achievements_checklist_subtitle\" has a conversion"), std::string::npos) << log;
    EXPECT_NE(log.find("Text \"achievements_checklist_subtitletotal\" has a conversion"), std::string::npos) << log;
}
