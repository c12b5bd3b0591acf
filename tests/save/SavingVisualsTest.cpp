// The saving indicator's icon and texts and the feat pop-up's frame and text, with and without their data.
#include <gtest/gtest.h>

#include <string>

#include "fixture/qzAnbWriter.h"
#include "fixture/qzFixtureKit.h"
#include "fixture/qzStringTableWriter.h"
#include "save/Achievements.h"
#include "save/SaveManager.h"
#include "hud/TiledRectAnim.h"
#include "qzAnimComponent.h"
#include "qzPlatform.h"
#include "qzRenderDevice.h"
#include "qzTextComponent.h"
#include "support/qzFontFixture.h"
#include "support/qzRenderTestEnv.h"

namespace saving_visuals_test {

namespace {
// One step of a 60 Hz game loop. The checks below count updates in these steps.
constexpr float kFrame = 1.0f / 60.0f;

struct SavingVisualsTest : qzRenderTestEnv {
    SaveManager* saves = SaveManager::Get();

    // Has to run before CreateSavingIndicator and before a toast's Init, which look for these
    // strings, fonts and icon. An ASSERT in a helper leaves only the helper, so after a failed
    // write the calling test still runs on with the rest of the data absent.
    void WriteData() {
        fixture::StringTableRecipe strings;
        strings.rows = {"save_display_small", "achievement_all_title", "achievement_name_3"};
        strings.columns = {qzPlatform::GetLanguageName(kLanguage_English),
                           qzPlatform::GetLanguageName(kLanguage_JapaneseKana)};
        // One inner list per row, in column order: English, then Japanese. The third row serves
        // the toast of index 2, its row name being one above the index.
        strings.cells = {{"Saving", "Hozon"}, {"Feat: ", "Kou: "}, {"Decked Out", "Kazari"}};
        ASSERT_TRUE(fixture::WriteFile(m_root + "/menus/menus.stb", fixture::WriteStringTable(strings)));
        ASSERT_TRUE(fixture::WriteFile(m_root + "/" + fixture::kDemoSavingIconBank,
                                       fixture::WriteAnb(fixture::DemoSavingIconRecipe())));
        WritePixelTestFont(SaveManager::kSmallFont);
        WritePixelTestFont(SaveManager::kPressStartFont);
    }
    void TearDown() override {
        // The indicator goes first and the base class's teardown comes last. Timer and language
        // sit in objects that outlive the test, so a running timer or a Japanese setting would
        // otherwise reach the next one.
        saves->DestroySavingIndicator();
        saves->m_indicatorTimer = 0.0f;
        qzPlatform::Get().SetLanguage(kLanguage_English);
        qzRenderTestEnv::TearDown();
    }
    // Reads through all three pointers, so a caller has to assert first that none is null.
    void ExpectShown(bool icon, bool small, bool pressStart) {
        EXPECT_EQ(saves->GetIcon()->m_visible != 0, icon);
        EXPECT_EQ(saves->GetSmallText()->IsVisible(), small);
        EXPECT_EQ(saves->GetPressStartText()->IsVisible(), pressStart);
    }
};

TEST_F(SavingVisualsTest, IndicatorShowsItsIconAndTextWhileVisibleAndFollowsTheLanguage) {
    CreateDevice();
    WriteData();
    saves->CreateSavingIndicator();
    ASSERT_NE(saves->GetIcon(), nullptr);
    ASSERT_NE(saves->GetSmallText(), nullptr);
    ASSERT_NE(saves->GetPressStartText(), nullptr);
    ExpectShown(false, false, false);
    EXPECT_STREQ(saves->GetSmallText()->m_renderObject.GetText(), "Saving");

    // Setting the timer by hand stands in for a save: the next tick finds time left and shows the
    // icon with its text.
    saves->m_indicatorTimer = SaveManager::kSaveIndicatorTime;
    saves->TickSavingIndicator(kFrame);
    ExpectShown(true, true, false);
    EXPECT_TRUE(saves->GetIcon()->IsSequence(SaveManager::kIndicatorSequence));
    EXPECT_EQ(saves->GetIcon()->GetLoopsLeft(), -1) << "the icon loops while shown";
    const SaveManager::Indicator& view = saves->GetIndicator();
    EXPECT_FLOAT_EQ(saves->GetIcon()->m_position.x, view.anchorX - 0.6f);
    EXPECT_FLOAT_EQ(saves->GetIcon()->m_position.y, view.anchorY - 0.9f);
    EXPECT_FLOAT_EQ(saves->GetSmallText()->m_position.y, view.anchorY - 0.1f);

    // The player picks Japanese while it shows: the other font, the other column.
    qzPlatform::Get().SetLanguage(kLanguage_JapaneseKana);
    saves->TickSavingIndicator(kFrame);
    // Both texts receive the new string, but just one is visible: the small font for English, the
    // press-start font for Japanese.
    ExpectShown(true, false, true);
    EXPECT_STREQ(saves->GetPressStartText()->m_renderObject.GetText(), "Hozon");
    EXPECT_STREQ(saves->GetSmallText()->m_renderObject.GetText(), "Hozon");

    // Two frames are already gone from the timer, so one tick of the full time is sure to run it
    // out.
    saves->TickSavingIndicator(SaveManager::kSaveIndicatorTime);
    ExpectShown(false, false, false);

    // Shown again, the icon starts "saving" from its first frame.
    for (int i = 0; i < 40; ++i) saves->GetIcon()->Update(kFrame);
    saves->m_indicatorTimer = SaveManager::kSaveIndicatorTime;
    // A tick of zero length shows the icon without time passing, so the restart can be checked as
    // exactly frame 0 and time 0.
    saves->TickSavingIndicator(0.0f);
    EXPECT_EQ(saves->GetIcon()->GetFrameIndex(), 0u);
    EXPECT_FLOAT_EQ(saves->GetIcon()->GetSequenceTime(), 0.0f);
}

TEST_F(SavingVisualsTest, PopUpBuildsItsFrameAndTextAndShowsTheFeatOnceTheFrameIsOpen) {
    CreateDevice();
    WriteData();
    AchievementToast toast(2);
    toast.Init(Achievements::kToastLifetime, 0.0f);
    // The caption is the title cell followed by the name cell, with the colour markup around the
    // name alone.
    EXPECT_EQ(toast.GetCaption(), "Feat: <f c=0xFCA048>Decked Out</f>");
    TiledRectAnim* frame = toast.GetFrame();
    ASSERT_NE(frame, nullptr);
    ASSERT_NE(toast.GetText(), nullptr);
    EXPECT_EQ(frame->GetColumns(), 25u);
    EXPECT_EQ(frame->GetRows(), 2u);
    EXPECT_EQ(frame->GetStyle(), 2);
    EXPECT_FLOAT_EQ(frame->m_position.x, -20.0f);
    // Border mode lowers the base height by 1.5, and frame and text both follow it; the text stays
    // 1.6 below the frame's y (12.0 - 10.4).
    const float y = m_device->IsBorderMode() ? -1.5f : 0.0f;
    EXPECT_FLOAT_EQ(frame->m_position.y, y + 12.0f);
    EXPECT_FLOAT_EQ(toast.GetText()->m_position.y, y + 10.4f);
    EXPECT_STREQ(toast.GetText()->m_renderObject.GetText(), toast.GetCaption().c_str());

    // 25 columns widening two a step, one step an update: open after 13 updates, the text hidden until then.
    int frames = 0;
    // The cap of 100 ends the loop if the frame never finishes opening; the count check below then
    // fails instead of the test hanging.
    while (frame->IsOpening() && frames < 100) {
        toast.UpdateNotification(kFrame, true);
        EXPECT_FALSE(toast.GetText()->IsVisible()) << "frame " << frames;
        ++frames;
    }
    EXPECT_EQ(frames, 13);
    EXPECT_EQ(frame->m_shownColumns, 25u);
    // The thirteenth update opens the frame but still leaves the text hidden, as the loop's last
    // check shows. It takes one more update to reveal it.
    toast.UpdateNotification(kFrame, true);
    EXPECT_TRUE(toast.GetText()->IsVisible());

    AchievementToast follower(2);
    follower.Init(Achievements::kToastLifetime, 0.0f);
    follower.UpdateNotification(kFrame, false);
    EXPECT_TRUE(follower.GetText()->IsVisible()) << "a pop-up that follows another opens at once";
}

TEST_F(SavingVisualsTest, WithoutTheirDataBothWorkOnAndLogEachMissingFileOnce) {
    StartLogCapture();
    // The second round asks for the same absent files again, which is what would bring a repeated
    // log line to light.
    for (int round = 0; round < 2; ++round) {
        saves->CreateSavingIndicator();
        EXPECT_EQ(saves->GetIcon(), nullptr);
        EXPECT_EQ(saves->GetSmallText(), nullptr);
        saves->m_indicatorTimer = SaveManager::kSaveIndicatorTime;
        saves->TickSavingIndicator(kFrame);
        EXPECT_TRUE(saves->GetIndicator().iconVisible);
        // Changing the language with no text objects present makes the following tick take the
        // language path on null texts.
        qzPlatform::Get().SetLanguage(round == 0 ? kLanguage_JapaneseKana : kLanguage_English);
        saves->TickSavingIndicator(1.0f);
        EXPECT_FALSE(saves->GetIndicator().iconVisible);
        saves->DestroySavingIndicator();

        AchievementToast toast(0);
        toast.Init(Achievements::kToastLifetime, 0.0f);
        EXPECT_EQ(toast.GetText(), nullptr);
        // With no strings, title and name are both empty and just the markup remains.
        EXPECT_EQ(toast.GetCaption(), "<f c=0xFCA048></f>");
        // Thirty updates are well past the 13 that a full frame needs to open.
        for (int i = 0; i < 30; ++i) toast.UpdateNotification(kFrame, true);
        EXPECT_TRUE(toast.IsTextVisible());
    }
    const std::string log = StopLogCapture();
    for (const char* path : {"\"HUD/savingIcon.anb\" is missing", "\"fonts/pressStart_8.fnt\" is missing",
                             "\"menus/menus.stb\" is missing"}) {
        const size_t first = log.find(path);
        EXPECT_NE(first, std::string::npos) << path;
        // If the line is absent, first is npos and first + 1 wraps to 0. The second search then
        // finds nothing either, so just the check above fails.
        EXPECT_EQ(log.find(path, first + 1), std::string::npos) << path << " logged twice";
    }
}
}  // namespace

}  // namespace saving_visuals_test
