// The sound test on the interface rig: its song tables and offered lists, the playlist player's modes, and the
// screen's lists, pages, key repeat and mode label, with the kit's sound test layout and strings.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <set>
#include <vector>

#include "fixture/qzDemoDialogue.h"
#include "fixture/qzDemoScreensWriter.h"
#include "frontend/SoundTestEnv.h"
#include "hud/CharacterPortraitIcon.h"
#include "hud/InterfaceRig.h"
#include "hud/SliderWidget.h"
#include "media/DialogueManager.h"
#include "save/SaveData.h"
#include "tables/GameState.h"
#include "tables/Installation.h"
#include "qzAnimComponent.h"
#include "qzMenuItem.h"
#include "qzRandom.h"
#include "qzSoundEvent.h"
#include "qzSoundManager.h"
#include "qzTextComponent.h"
#include "qzTransitionEffect.h"
#include "qzWorldManager.h"
#include "sound/qzEventSystem.h"
#include "support/qzStateRequest.h"

namespace sound_test_env_test {

uint32_t s_clockMs = 0;
uint32_t TestClock() { return s_clockMs; }

TEST(SoundTestCatalogueTest, TablesKeepTheirLengthsAndSpotRows) {
    int32_t count = 0;
    const SoundTestSong* armoured = SoundTestEnv::GetSongTable(SoundTestEnv::kList_Armoured, &count);
    EXPECT_EQ(count, 46);
    // 42/23 at position 21, 15/22 at 39, and song 42 is event 56 here.
    EXPECT_EQ(armoured[21].eventId, 42);
    EXPECT_EQ(armoured[21].nameNumber + 1, 23);
    EXPECT_EQ(armoured[39].eventId, 15);
    EXPECT_EQ(armoured[39].nameNumber + 1, 22);
    EXPECT_EQ(armoured[41].eventId, 56);
    EXPECT_EQ(armoured[41].nameNumber + 1, 42);
    const SoundTestSong* alchemist = SoundTestEnv::GetSongTable(SoundTestEnv::kList_Alchemist, &count);
    EXPECT_EQ(count, 47);
    EXPECT_EQ(alchemist[3].eventId, 543);
    EXPECT_EQ(alchemist[3].nameKind, 1);
    EXPECT_EQ(alchemist[3].nameNumber + 1, 5);
    const SoundTestSong* reaper = SoundTestEnv::GetSongTable(SoundTestEnv::kList_Reaper, &count);
    EXPECT_EQ(count, 40);
    // Event 0 is a real song.
    EXPECT_EQ(reaper[9].eventId, 0);
    EXPECT_EQ(reaper[9].nameKind, 2);
    EXPECT_EQ(reaper[9].nameNumber + 1, 13);
    EXPECT_EQ(SoundTestEnv::GetSongTable(3, &count), nullptr);
    EXPECT_EQ(count, 0);
}

TEST(SoundTestCatalogueTest, OfferedListsFollowClearedBitsAndEdition) {
    struct Row {
        uint32_t cleared;
        int32_t edition;
        std::vector<int32_t> lists;
    };
    const Row rows[] = {
        {0x5, kEdition_All, {0, 2, 5}},
        {0x7, kEdition_All, {0, 1, 2, 5}},
        {0x6, kEdition_All, {1, 2, 5}},
        {0x1, kEdition_All, {0}},
        {0x0, kEdition_All, {}},
        // A one-campaign edition offers at most its own list and never the combined one.
        {0x7, kEdition_First, {0}},
        {0x7, kEdition_Reaper, {2}},
        // The battle-only edition offers nothing.
        {0x0, kEdition_Battle, {}},
    };
    const int32_t savedEdition = Installation::GetEdition();
    for (const Row& row : rows) {
        Installation::SetEdition(row.edition);
        int32_t lists[SoundTestEnv::kMaxLists];
        const int32_t count = SoundTestEnv::ComputeOfferedLists(row.cleared, Installation::HasFirstCampaign(),
                                                                Installation::HasAlchemistCampaign(),
                                                                Installation::HasReaperCampaign(), row.edition, lists);
        EXPECT_EQ(std::vector<int32_t>(lists, lists + count), row.lists) << "cleared " << row.cleared << " edition " << row.edition;
    }
    Installation::SetEdition(savedEdition);
}

class SoundTestRig : public InterfaceRig {
protected:
    void SetUp() override {
        InterfaceRig::SetUp();
        ASSERT_TRUE(fixture::WriteDemoScreens(m_folder->GetPath()));
        WritePixelTestFont(SoundTestEnv::kNumberFont);
        m_folder->Write(DialogueManager::kDialoguePath, fixture::WriteStringTable(fixture::DemoDialogueRecipe()));
        m_folder->Write(DialogueManager::kSpeakersPath, fixture::WriteStringTable(fixture::DemoSpeakersRecipe()));
        // The rig's strings with the sound test's rows, and a map with the select button.
        fixture::StringTableRecipe strings = fixture::InterfaceStringsRecipe();
        for (const auto& [key, text] : fixture::SoundTestStrings()) {
            strings.rows.push_back(key);
            strings.cells.push_back({text, "FR:" + text, text});
        }
        m_folder->Write(InterfaceTables::kMenuStrings, fixture::WriteStringTable(strings));
        m_map = fixture::WriteInputMap({{"up", {{{fixture::kPad, kUp}}}},
                                        {"down", {{{fixture::kPad, kDown}}}},
                                        {"left", {{{fixture::kPad, kLeft}}}},
                                        {"right", {{{fixture::kPad, kRight}}}},
                                        {"buttonA", {{{fixture::kPad, kA}}}},
                                        {"buttonB", {{{fixture::kPad, kB}}}},
                                        {"start", {{{fixture::kPad, kStart}}}},
                                        {"select", {{{fixture::kPad, kSelect}}}}});
        m_input->GetController(0)->BindActions(qzInputMap::FixUp(m_map.data(), m_map.size(), "sound test map"));
        m_savedCleared = SaveData::GetGlobalBlock().uCampaignsCleared;
        m_savedEdition = Installation::GetEdition();
        m_savedRandom = g_random;
        g_random.Seed(1);
        m_savedState = qzWorldManager::s_currentState;
        qzWorldManager::s_currentState = GAMESTATE_MENU_SOUNDTEST;
        qzWorldManager::s_pendingState = qzWorldManager::kNoState;
        s_clockMs = 1000;
        qzEventSystem::SetClock(TestClock);
    }
    void TearDown() override {
        m_env.reset();
        DialogueManager::Get().Close();
        qzEventSystem::SetClock(nullptr);
        qzEventSystem::HoldSoundReports(false);
        DropStateRequest();
        qzWorldManager::s_currentState = m_savedState;
        SaveData::GetGlobalBlock().uCampaignsCleared = m_savedCleared;
        Installation::SetEdition(m_savedEdition);
        g_random = m_savedRandom;
        InterfaceRig::TearDown();
    }

    SoundTestEnv& Open(uint32_t cleared, int32_t edition = kEdition_All) {
        SaveData::GetGlobalBlock().uCampaignsCleared = cleared;
        Installation::SetEdition(edition);
        m_env = std::make_unique<SoundTestEnv>();
        return *m_env;
    }
    // One frame: the sound clock moves on, the event system updates, then the screen with this input.
    void Step(std::initializer_list<int> buttons = {}) {
        Input(buttons);
        s_clockMs += 16;
        qzSoundManager::Get().UpdateEventSystem();
        m_env->Update(kStep);
    }
    // A direction reads the controller's down time, which counts from the frame after the press.
    void Hold(int button) {
        Step({button});
        Step({button});
        Step();
    }
    void SelectSlot(int32_t slot) {
        qzMenuItem* item = m_env->GetSlotItem(slot);
        ASSERT_NE(item, nullptr);
        m_env->GetGrid()->Select(item->m_key, true, false);
    }
    std::vector<int32_t> MusicPlays() const {
        std::vector<int32_t> events;
        for (const qzSoundRecorder::Play& play : m_sounds->Plays()) {
            if (play.scene == SoundTestEnv::kMusicScene) events.push_back(play.eventId);
        }
        return events;
    }
    static const char* Text(const qzTextComponent* text) { return text->m_renderObject.GetText(); }

    static constexpr int kSelect = 15;
    std::unique_ptr<SoundTestEnv> m_env;
    uint32_t m_savedCleared = 0;
    int32_t m_savedState = 0;
    int32_t m_savedEdition = kEdition_All;
    qzRandom m_savedRandom{1};
};

using SoundTestScreenTest = SoundTestRig;
using SoundTestPlayerTest = SoundTestRig;

TEST_F(SoundTestScreenTest, OneListOpensInTheSongMenuPlayingItsSecondSongAndBackRequestsTheTitle) {
    SoundTestEnv& env = Open(0x1);
    EXPECT_EQ(env.GetListCount(), 1);
    EXPECT_FALSE(env.IsChoosingList());
    EXPECT_EQ(env.GetArrows(), nullptr);
    EXPECT_NE(env.GetCursor(), nullptr);
    // The second song of list 0, looping, in the music scene.
    EXPECT_EQ(MusicPlays(), std::vector<int32_t>({36}));
    EXPECT_TRUE(env.IsSongHeld());
    EXPECT_EQ(env.GetMode(), SoundTestEnv::kMode_LoopSingle);
    Step();
    Step({kB});
    ASSERT_TRUE(qzWorldManager::IsStatePending());
    EXPECT_EQ(qzWorldManager::s_pendingState, GAMESTATE_MENU_TITLE);
    EXPECT_EQ(qzWorldManager::s_effects[0]->GetType(), SoundTestEnv::kTitleOutType);
    EXPECT_EQ(qzWorldManager::s_effects[1]->GetType(), SoundTestEnv::kTitleInType);
    EXPECT_FLOAT_EQ(qzWorldManager::s_effects[0]->GetDuration(), 0.75f);
    EXPECT_EQ(m_sounds->Count(SoundTestEnv::kSound_Back), 1);
}

TEST_F(SoundTestScreenTest, CombinedListsCountEachEventOnceAndFourListsPlaceTheirIcons) {
    // Counts of the Part: 55 for lists 0 and 1, 68 for 0 and 2, 70 for 1 and 2, 77 for all three.
    const std::pair<uint32_t, int32_t> rows[] = {{0x3, 55}, {0x5, 68}, {0x6, 70}, {0x7, 77}};
    for (const auto& [cleared, songs] : rows) {
        SoundTestEnv& env = Open(cleared);
        EXPECT_EQ(env.GetSongCount(SoundTestEnv::kList_All), songs) << "cleared " << cleared;
        EXPECT_TRUE(env.IsChoosingList());
        EXPECT_NE(env.GetArrows(), nullptr);
        m_env.reset();
    }
    SoundTestEnv& env = Open(0x7);
    const float xs[] = {-5.1f, -1.35f, 2.4f, 6.15f};
    for (int32_t i = 0; i < 4; ++i) {
        EXPECT_NEAR(env.GetListIcon(i)->GetPosition().x, xs[i], 0.01f) << i;
        EXPECT_FLOAT_EQ(env.GetListIcon(i)->GetPosition().y, 6.8f);
        EXPECT_EQ(env.GetListIcon(i)->IsSelected(), i == 0);
    }
    // Left from the first list shows the combined one, which has five pages.
    Hold(kLeft);
    EXPECT_EQ(env.GetShownList(), SoundTestEnv::kList_All);
    EXPECT_EQ(env.GetPageCount(), 5);
    EXPECT_TRUE(env.GetListIcon(3)->IsSelected());
    EXPECT_FALSE(env.GetListIcon(0)->IsSelected());
    EXPECT_EQ(m_sounds->Count(SoundTestEnv::kSound_Move), 1);
}

TEST_F(SoundTestScreenTest, CombinedSongsShowTheirCampaignNumber) {
    SoundTestEnv& env = Open(0x5);
    // Lists 0, 2 and all: list 0's 46 songs, then the first reaper song list 0 lacks, its fourth (642/R21).
    EXPECT_EQ(env.GetSongEvent(SoundTestEnv::kList_All, 46), 642);
    char number[64];
    EXPECT_STREQ(env.FormatSongNumber(number, sizeof(number), 46, SoundTestEnv::kList_All), "Song 4");
    EXPECT_STREQ(env.GetSongName(SoundTestEnv::kList_All, 46), "Dark tune 21");
    EXPECT_STREQ(env.FormatSongNumber(number, sizeof(number), 46, SoundTestEnv::kList_Armoured), "Song 47");
    // Past the list: event 0 and no name.
    EXPECT_EQ(env.GetSongEvent(SoundTestEnv::kList_Reaper, 40), 0);
    EXPECT_EQ(env.GetSongName(SoundTestEnv::kList_Reaper, 40), nullptr);
}

TEST_F(SoundTestScreenTest, PagesWrapAndTheLastPageOfFortySongsHasEmptySlots) {
    SoundTestEnv& env = Open(0x7);
    Hold(kLeft);
    Step({kA});
    ASSERT_FALSE(env.IsChoosingList());
    ASSERT_EQ(env.GetShownList(), SoundTestEnv::kList_All);
    // Down from the bottom row turns the page; after page 5 comes page 1.
    for (int32_t turn = 1; turn <= 5; ++turn) {
        SelectSlot(6);
        SelectSlot(12);
        SelectSlot(0);
        EXPECT_EQ(env.GetPage(), turn % 5) << turn;
    }
    // Up from the top row goes back a page, wrapping to the last.
    SelectSlot(12);
    EXPECT_EQ(env.GetPage(), 4);
    m_env.reset();

    SoundTestEnv& reaper = Open(0x4);
    ASSERT_EQ(reaper.GetShownList(), SoundTestEnv::kList_Reaper);
    EXPECT_EQ(reaper.GetPageCount(), 3);
    SelectSlot(12);  // up from the top row: back to page 3
    EXPECT_EQ(reaper.GetPage(), 2);
    for (int32_t s = 0; s < SoundTestEnv::kSongsPerPage; ++s) {
        EXPECT_EQ(reaper.GetSlotIcon(s)->m_visible != 0, s < 4) << s;
        EXPECT_EQ(reaper.GetSlotLabel(s)->IsVisible(), s < 4) << s;
    }
    m_sounds->Clear();
    SelectSlot(8);
    SelectSlot(5);
    EXPECT_STREQ(Text(reaper.GetNumberText()), " ");
    EXPECT_EQ(reaper.GetPlayLabel()->m_renderObject.m_colour, SoundTestEnv::kGrey);
    reaper.OnAccept(reaper.GetSlotItem(5)->m_key);
    EXPECT_EQ(m_sounds->Count(SoundTestEnv::kSound_EmptySlot), 1);
    EXPECT_TRUE(MusicPlays().empty());
}

TEST_F(SoundTestScreenTest, HoldingRightChangesTheListAtOnceAfterThreeTenthsThenEveryEighth) {
    SoundTestEnv& env = Open(0x7);
    // The held direction counts from the first frame with a down time (the one after the press); the repeat
    // timer sums frames of 1/60 s: the first repeat comes in the frame after it passes 0.3 s, the next ones in
    // the frame after it passes 0.125 s again.
    auto framesToPass = [](float limit) {
        float timer = 0.0f;
        int frames = 0;
        while (!(timer > limit)) {
            timer += kStep;
            ++frames;
        }
        return frames;
    };
    const int first = framesToPass(0.3f), next = framesToPass(0.125f);
    std::vector<int> expected = {2, 2 + first};
    expected.push_back(expected.back() + next);
    expected.push_back(expected.back() + next);
    std::vector<int> changes;
    int32_t shown = env.GetShownList();
    for (int frame = 1; frame <= expected.back(); ++frame) {
        Step({kRight});
        if (env.GetShownList() != shown) changes.push_back(frame);
        shown = env.GetShownList();
    }
    EXPECT_EQ(changes, expected);
    EXPECT_EQ(m_sounds->Count(SoundTestEnv::kSound_Move), int(expected.size()));
}

TEST_F(SoundTestScreenTest, SelectCyclesTheModeLabelAndTheModeChangesOnlyWithAChosenSong) {
    SoundTestEnv& env = Open(0x1);
    const char* labels[] = {"Mode: Play one", "Mode: In order",   "Mode: Shuffle",
                            "Mode: Repeat all", "Mode: Repeat shuffled", "Mode: Loop one"};
    for (const char* label : labels) {
        Step({kSelect});
        Step();
        EXPECT_STREQ(Text(env.GetModeLabel()), label);
        EXPECT_EQ(env.GetMode(), SoundTestEnv::kMode_LoopSingle);
    }
    EXPECT_EQ(m_sounds->Count(SoundTestEnv::kSound_Mode), 6);
    env.CycleMode();
    env.CycleMode();
    EXPECT_EQ(env.GetMode(), SoundTestEnv::kMode_LoopSingle);
    env.ChooseSong(4);
    EXPECT_EQ(env.GetMode(), SoundTestEnv::kMode_PlayAllInOrder);
}

TEST_F(SoundTestScreenTest, NoOfferedListShowsAnEmptyScreenPlaysNothingAndReturnsOnBack) {
    SoundTestEnv& env = Open(0x0, kEdition_Battle);
    EXPECT_EQ(env.GetListCount(), 0);
    EXPECT_FALSE(env.IsSongHeld());
    for (int i = 0; i < 5; ++i) Step();
    EXPECT_TRUE(MusicPlays().empty());
    EXPECT_FALSE(env.IsSongHeld());
    Step({kA});
    Step({kB});
    EXPECT_EQ(qzWorldManager::s_pendingState, GAMESTATE_MENU_TITLE);
}

TEST_F(SoundTestPlayerTest, InOrderFromTheTenthSongPlaysToTheNinthAndStops) {
    SoundTestEnv& env = Open(0x1);
    env.CycleMode();
    env.CycleMode();
    m_sounds->Clear();
    env.ChooseSong(10);
    // Every tone of the rig lasts 0.2 s: 46 songs end well within 46 x 20 frames.
    for (int frame = 0; frame < 46 * 20 && !env.IsFinished(); ++frame) Step();
    int32_t count = 0;
    const SoundTestSong* table = SoundTestEnv::GetSongTable(0, &count);
    std::vector<int32_t> expected;
    for (int32_t i = 0; i < count; ++i) expected.push_back(table[(10 + i) % count].eventId);
    EXPECT_EQ(MusicPlays(), expected);
    EXPECT_TRUE(env.IsFinished());
    for (int frame = 0; frame < 30; ++frame) Step();
    EXPECT_EQ(MusicPlays().size(), expected.size()) << "nothing after the run";
    EXPECT_FALSE(env.IsSongHeld());
}

TEST_F(SoundTestPlayerTest, ShuffleStartsWithTheChosenSongAndMatchesTheTwoDrawsPerStep) {
    SoundTestEnv& env = Open(0x1);
    for (int i = 0; i < 3; ++i) env.CycleMode();
    g_random.Seed(7);
    qzRandom reference(7);
    env.ChooseSong(5);
    // The order of the Part: identity, then 2n swaps of two draws a, b, then the chosen song to the front.
    const int32_t n = 46;
    std::vector<int32_t> order(n);
    for (int32_t i = 0; i < n; ++i) order[i] = i;
    for (int32_t step = 0; step < 2 * n; ++step) {
        const uint32_t a = reference.Next() % n;
        const uint32_t b = reference.Next() % n;
        std::swap(order[a], order[b]);
    }
    const auto at = std::find(order.begin(), order.end(), 5);
    *at = order[0];
    order[0] = 5;
    EXPECT_EQ(std::vector<int32_t>(env.GetOrder(), env.GetOrder() + n), order);
    EXPECT_EQ(env.GetSongIndex(), 5);

    // Each song once, then the run stops; start on the last song restarts from the start song in a new order.
    std::set<int32_t> played = {env.GetSongIndex()};
    for (int32_t i = 1; i < n; ++i) {
        EXPECT_TRUE(env.HasNextSong());
        env.AdvancePlaylist();
        played.insert(env.GetSongIndex());
    }
    EXPECT_EQ(played.size(), size_t(n));
    EXPECT_FALSE(env.HasNextSong());
    env.NextOrRestart();
    EXPECT_EQ(env.GetSongIndex(), 5);
    EXPECT_EQ(env.GetShufflePos(), 0);
    EXPECT_EQ(env.GetOrder()[0], 5);
    EXPECT_NE(std::vector<int32_t>(env.GetOrder(), env.GetOrder() + n), order);
}

TEST_F(SoundTestPlayerTest, RepeatShuffledDrawsANewStartAfterEverySongAndGoesOn) {
    SoundTestEnv& env = Open(0x4);
    for (int i = 0; i < 5; ++i) env.CycleMode();
    env.ChooseSong(0);
    const int32_t n = 40;
    for (int32_t i = 1; i < n; ++i) env.AdvancePlaylist();
    // The next advance draws a random song, reshuffles with it first and plays it.
    qzRandom reference = g_random;
    const int32_t start = int32_t(reference.Next() % uint32_t(n));
    env.AdvancePlaylist();
    EXPECT_EQ(env.GetShufflePos(), 0);
    EXPECT_EQ(env.GetSongIndex(), start);
    EXPECT_EQ(env.GetOrder()[0], start);
    EXPECT_FALSE(env.IsFinished());
    EXPECT_TRUE(env.HasNextSong());
}

TEST_F(SoundTestPlayerTest, ChoosingThePlayingSongPausesThenResumesAndRestartsTheTimer) {
    SoundTestEnv& env = Open(0x1);
    env.ChooseSong(3);
    for (int i = 0; i < 5; ++i) Step();
    EXPECT_GT(env.GetPlayTimer(), 0.0f);
    env.OnAccept(env.GetSlotItem(3)->m_key);
    ASSERT_TRUE(env.IsSongHeld());
    EXPECT_TRUE(env.GetSong()->IsPaused());
    EXPECT_EQ(env.GetPlayTimer(), 0.0f);
    EXPECT_STREQ(Text(env.GetPlayLabel()), "Resume");
    Step();
    EXPECT_EQ(env.GetPlayTimer(), 0.0f) << "no time counts while paused";
    env.OnAccept(env.GetSlotItem(3)->m_key);
    EXPECT_FALSE(env.GetSong()->IsPaused());
    EXPECT_STREQ(Text(env.GetPlayLabel()), "Pause");
    EXPECT_EQ(MusicPlays().size(), 2u) << "the song at start and the choice, no replay";
}

TEST_F(SoundTestPlayerTest, LoopSettingWaitsForTheSoundReportAndLengthZeroMeansNoEnd) {
    qzEventSystem::HoldSoundReports(true);
    SoundTestEnv& env = Open(0x1);
    env.CycleMode();
    env.ChooseSong(2);
    for (int i = 0; i < 5; ++i) Step();
    // Without the report there is no length (so no end of the screen's own) and no progress.
    EXPECT_FALSE(env.IsLoopHandled());
    EXPECT_EQ(env.GetSongLength(), 0.0f);
    EXPECT_EQ(env.GetProgress(), 0.0f);
    qzEventSystem::HoldSoundReports(false);
    Step();
    EXPECT_TRUE(env.IsLoopHandled());
    EXPECT_FLOAT_EQ(env.GetSongLength(), 0.2f);
}

}  // namespace sound_test_env_test
