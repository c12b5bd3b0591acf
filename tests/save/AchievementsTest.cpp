// Feats through the notification queue: which apply, what Steam hears, the pop-ups and the save after them.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "fixture/qzStringTableWriter.h"
#include "save/Achievements.h"
#include "save/SaveData.h"
#include "save/SaveManager.h"
#include "qzNotificationQueue.h"
#include "qzPlatform.h"
#include "steam/qzSteamApi.h"
#include "steam/qzSteamUserStats.h"
#include "support/qzTempFolder.h"
#include "support/qzOwnProcess.h"

// The queue, save manager and platform come from Get(), and the fixture's destructor clears only
// QZ_STEAM_RUNNING, so unlock flags, the pop-up setting and the save switch stay as a test left
// them while the process lives.
QZ_OWN_PROCESS_SUITE(AchievementsTest);

namespace {
constexpr float kFrame = 1.0f / 60.0f;

struct AchievementsTest : ::testing::Test {
    qzTempFolder folder;
    qzNotificationQueue* queue = qzNotificationQueue::Get();
    SaveManager* saves = SaveManager::Get();

    AchievementsTest() {
        // Both variables must be set before SteamAPI_Init runs, so that it starts with them in
        // place and with a folder inside this test's own temporary one.
        setenv("QZ_STEAM_RUNNING", "1", 1);
        setenv("QZ_STEAM_FOLDER", folder.Join("steam").c_str(), 1);
        SteamAPI_Init();
        qzPlatform::Get().Init();
        // Saves are dropped: no save folder, and none is wanted here.
        qzPlatform::Get().SetSaveEnabled(false);
        Achievements::Setup();
    }
    ~AchievementsTest() override { unsetenv("QZ_STEAM_RUNNING"); }

    // A feat is matched against the hero in the active record, so a test picks its campaign here
    // before it calls UnlockAchievement.
    void Play(uint32_t hero) { saves->GetActiveRecord().uPlayerType = hero; }
    // Reads the flag in the global save block, which is separate from what Steam was told;
    // IsAchieved answers for that.
    bool Unlocked(uint32_t index) { return SaveData::GetGlobalBlock().uAchievementUnlocked[index] != 0; }
};
}  // namespace

TEST_F(AchievementsTest, TableRows) {
    const qzAchievementRow* rows = Achievements::GetTable();
    EXPECT_STREQ(rows[29].apiName, "ImAlive!");
    EXPECT_STREQ(rows[29].iconSequence, "imAlive");
    EXPECT_STREQ(rows[52].iconSequence, "nakedPlague");
    EXPECT_STREQ(rows[52].iconBank, "menus/featsIconsPlague.anb");
    EXPECT_STREQ(rows[61].iconSequence, "voyeur");
    EXPECT_STREQ(rows[84].apiName, "SPQ_MoodyOstrel");
    EXPECT_STREQ(rows[84].iconSequence, "melancholy");
    EXPECT_EQ(rows[84].campaignGroup, 2u);
    EXPECT_STREQ(rows[100].apiName, "Victory");
    EXPECT_EQ(rows[100].campaignGroup, 3u);
    EXPECT_EQ(rows[124].campaignGroup, 6u);
    // A row's position must equal its index, since one number serves as table row, unlock argument
    // and saved flag.
    for (uint32_t i = 0; i < Achievements::kCount; ++i) EXPECT_EQ(rows[i].index, i);
    EXPECT_STREQ(Achievements::GetStatTable()[3].apiName, "StageComplete");
    EXPECT_EQ(Achievements::GetStatTable()[6].type, kStatType_Float);
}

TEST_F(AchievementsTest, OnlyTheCurrentCampaignsFeatsUnlockAndTheExcludedRowsNever) {
    Play(0);
    queue->UnlockAchievement(47, 0.0f);
    EXPECT_FALSE(Unlocked(47)) << "the alchemist's feat while playing the armoured hero";
    // The same index goes through once the hero changes from 0 to 1, so the refusal above leaves
    // nothing behind that blocks a later unlock.
    Play(1);
    queue->UnlockAchievement(47, 0.0f);
    EXPECT_TRUE(Unlocked(47));
    EXPECT_TRUE(SteamUserStats()->IsAchieved("PLQ_DeckedOut"));

    for (uint32_t hero = 0; hero < 8; ++hero) {
        Play(hero);
        for (uint32_t index = 105; index < Achievements::kCount; ++index) queue->UnlockAchievement(index, 0.0f);
        // kCount is one past the last row, so this call must be harmless for each hero; the flag
        // loop below stops at kCount - 1 and does not look for it.
        queue->UnlockAchievement(Achievements::kCount, 0.0f);
    }
    for (uint32_t index = 105; index < Achievements::kCount; ++index) EXPECT_FALSE(Unlocked(index)) << index;
    Play(3);
    queue->UnlockAchievement(90, 0.0f);
    EXPECT_TRUE(Unlocked(90)) << "the crowned hero's rows apply to the crowned hero";
}

TEST_F(AchievementsTest, ADisabledQueueNeitherReportsNorNotifies) {
    Play(0);
    queue->m_enabled = 0;
    queue->UnlockAchievement(3, 0.0f);
    EXPECT_FALSE(Unlocked(3));
    EXPECT_FALSE(SteamUserStats()->IsAchieved("DeckedOut"));
    EXPECT_EQ(queue->GetItemCount(), 0u);
    queue->m_enabled = 1;
}

TEST_F(AchievementsTest, TwoUnlocksShowTwoPopUpsInTurnAndOneSaveAfterTheLast) {
    Play(0);
    SaveData::GetGlobalBlock().uAchievementPopupAllowed = 1;
    queue->UnlockAchievement(1, 0.0f);
    queue->UnlockAchievement(1, 0.0f);
    queue->UnlockAchievement(2, 0.5f);
    ASSERT_EQ(queue->GetItemCount(), 2u) << "the same feat twice shows once";
    auto* first = static_cast<AchievementToast*>(queue->GetHead());
    EXPECT_EQ(first->GetIndex(), 1u);

    // One frame is 1/60 s, too early for text; 30 more make 31 frames, about 0.52 s, by which time
    // it must show.
    queue->Update(kFrame);
    EXPECT_FALSE(first->IsTextVisible()) << "the text waits for the frame to open";
    for (int frame = 0; frame < 30; ++frame) queue->Update(kFrame);
    EXPECT_TRUE(first->IsTextVisible());

    // The counter runs on through both loops, to about 200 updates in the first and a running
    // total of about 400 in the second, so a stuck pop-up fails an expectation and does not hang
    // the test.
    int frames = 0;
    while (queue->GetItemCount() == 2 && frames++ < 200) queue->Update(kFrame);
    ASSERT_EQ(queue->GetItemCount(), 1u);
    // The head is fetched again because the first pop-up has left the queue; its old pointer is
    // not used from here on.
    auto* second = static_cast<AchievementToast*>(queue->GetHead());
    EXPECT_EQ(second->GetIndex(), 2u);
    EXPECT_TRUE(second->IsTextVisible()) << "the second starts in the frame the first ends, already open";
    EXPECT_EQ(second->m_delay, 0.0f) << "its delay ran out while it waited";

    // The save follows the last pop-up, once.
    qzPlatform::Get().SetSaveEnabled(true);
    EXPECT_EQ(saves->m_indicatorTimer, 0.0f) << "no save while pop-ups remain";
    while (queue->GetItemCount() > 0 && frames++ < 400) queue->Update(kFrame);
    EXPECT_EQ(saves->m_indicatorTimer, SaveManager::kSaveIndicatorTime);
    // The timer is the evidence of a save request, so it is zeroed by hand: a second request on
    // the next update would make it non-zero again.
    saves->m_indicatorTimer = 0.0f;
    queue->Update(kFrame);
    EXPECT_EQ(saves->m_indicatorTimer, 0.0f) << "once";
}

TEST_F(AchievementsTest, APopUpShowsNothingForANameTheStringsLack) {
    fixture::StringTableRecipe strings;
    strings.columns = {"English"};
    strings.rows = {"achievement_all_title"};
    strings.cells = {{std::string("Feat: ")}};
    folder.Write(AchievementToast::kStrings, fixture::WriteStringTable(strings));
    Play(0);
    SaveData::GetGlobalBlock().uAchievementPopupAllowed = 1;
    queue->UnlockAchievement(1, 0.0f);
    ASSERT_EQ(queue->GetItemCount(), 1u);
    char expected[64];
    // The missing name still gets its colour tags, an opening and closing pair with nothing
    // between them after the title. The colour is padded to six hex digits.
    snprintf(expected, sizeof(expected), "Feat: <f c=0x%06X></f>", AchievementToast::kNameColour);
    EXPECT_EQ(static_cast<AchievementToast*>(queue->GetHead())->GetCaption(), expected);
}

TEST_F(AchievementsTest, WithPopUpsOffAnUnlockSavesAtOnce) {
    Play(0);
    qzPlatform::Get().SetSaveEnabled(true);
    SaveData::GetGlobalBlock().uAchievementPopupAllowed = 0;
    queue->UnlockAchievement(5, 0.0f);
    EXPECT_TRUE(Unlocked(5));
    EXPECT_EQ(queue->GetItemCount(), 0u);
    // No Update runs in this test, so the request has to come from UnlockAchievement itself.
    EXPECT_EQ(saves->m_indicatorTimer, SaveManager::kSaveIndicatorTime) << "a save was requested";
}

TEST_F(AchievementsTest, ASlotThatUsedAlternativeModesUnlocksNothingWhileItIsActive) {
    // Slots 4 and 5 get the same hero and are asked for the same feat, so uAltModesPlayed is the
    // difference that explains the two results.
    SaveData::GetFileData().slots[4].uAltModesPlayed = 1;
    SaveData::GetFileData().slots[4].uPlayerType = 0;
    saves->SetActiveSlot(4);
    queue->UnlockAchievement(7, 0.0f);
    EXPECT_FALSE(Unlocked(7));
    // Choosing a slot rebuilds its name codes, which switches achievements on again for a slot without any.
    SaveData::GetFileData().slots[5].uAltModesPlayed = 0;
    SaveData::GetFileData().slots[5].uPlayerType = 0;
    saves->SetActiveSlot(5);
    queue->UnlockAchievement(7, 0.0f);
    EXPECT_TRUE(Unlocked(7));
}
