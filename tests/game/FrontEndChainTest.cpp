// The front end in process on the demo data with the Steam stand-in running: the boot's splash hands over to
// the title by itself, the title shows its menu under the cursor, and the credits roll, held on buttonA,
// shows the campaign's heading colour and awards the always-given achievements; and a new game's whole road
// from the storybook through the epilogue and the credits back to the splash.
#include <gtest/gtest.h>

#include <SDL2/SDL_keycode.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "cinema/StorybookIntroEnv.h"
#include "frontend/FileSelectEnv.h"
#include "frontend/NameEntryPrompt.h"
#include "qzMenuManager.h"
#include "qzWorld.h"
#include "fixture/qzDemoScreensWriter.h"
#include "save/Achievements.h"
#include "save/SaveData.h"
#include "save/SaveManager.h"
#include "tables/GameState.h"
#include "qzController.h"
#include "qzInput.h"
#include "qzKeyboard.h"
#include "qzMain.h"
#include "qzNotificationQueue.h"
#include "steam/qzSteamApi.h"
#include "qzSteamStats.h"
#include "qzWorldManager.h"
#include "support/qzDemoGame.h"
#include "support/qzOwnProcess.h"
#include "support/qzSoundRecorder.h"

namespace front_end_chain_test {

QZ_OWN_PROCESS_SUITE(FrontEndChain);

// Pixels of a colour (0xAABBGGRR) within 24 per channel.
int CountColour(const std::vector<unsigned char>& rgb, uint32_t colour) {
    int found = 0;
    for (size_t p = 0; p + 2 < rgb.size(); p += 3) {
        bool near = true;
        for (int c = 0; c < 3; ++c) {
            const int want = int((colour >> (8 * c)) & 0xff);
            near = near && rgb[p + c] >= want - 24 && rgb[p + c] <= want + 24;
        }
        found += near ? 1 : 0;
    }
    return found;
}

TEST(FrontEndChain, SplashHandsOverToTheTitleWithItsMusicAndCursor) {
    qzDemoGame game;
    setenv("QZ_STEAM_RUNNING", "1", 1);
    setenv("QZ_STEAM_FOLDER", (game.m_boot.m_bin + "/steam").c_str(), 1);
    qzSoundRecorder sounds;
    ASSERT_TRUE(game.RunToSplash());
    std::vector<int32_t> states = {qzWorldManager::s_currentState};
    for (int frame = 0; frame < 600 && !(qzWorldManager::s_currentState == GAMESTATE_MENU_TITLE &&
                                         !qzWorldManager::IsTransitioning());
         ++frame) {
        game.m_app.RunFrame();
        if (qzWorldManager::s_currentState != states.back()) states.push_back(qzWorldManager::s_currentState);
    }
    EXPECT_EQ(states, (std::vector<int32_t>{GAMESTATE_MENU_SPLASH, GAMESTATE_MENU_TITLE}));
    EXPECT_EQ(sounds.Count(76), 1) << "the splash jingle";
    EXPECT_EQ(sounds.Count(52), 1) << "the title music";
    EXPECT_EQ(qzSteamStats::GetInt(1, -1), 1) << "\"Started\"";

    for (int frame = 0; frame < 60; ++frame) game.m_app.RunFrame();
    ASSERT_TRUE(game.RunCaptureFrame());
    unsigned width = 0, height = 0;
    std::vector<unsigned char> rgb = qzDemoGame::ReadScreenshot(&width, &height);
    ASSERT_FALSE(rgb.empty());
    EXPECT_GT(CountColour(rgb, fixture::kTitleCursorColour), 40) << "the title's cursor";

    // The credits come only at the ending chain's end, past the last stage's boss: the route plays there, the
    // ending suite plays the chain by its input, and the credits' own suite holds their headings and feats.
    game.m_app.Shutdown();
    unsetenv("QZ_STEAM_RUNNING");
    unsetenv("QZ_STEAM_FOLDER");
}


// The keyboard key bound to an action of channel 0 (the demo's input map), held or released.
void HoldAction(const char* action, bool down) {
    const int32_t key = qzInput::Get()->GetController(0)->GetBinding(action, true, 0);
    ASSERT_GE(key, 0) << action;
    ASSERT_LT(key, qzKeyboard::kNumKeys) << action;
    qzKeyboard::s_rawState[key] = down ? 1.0f : 0.0f;
}

// Every achievement the game hands the notification queue, before the queue's campaign gate decides.
std::vector<uint32_t> s_handed;
qzNotificationQueue::GateFn s_gameGate = nullptr;
bool RecordingGate(uint32_t index) {
    s_handed.push_back(index);
    return !s_gameGate || s_gameGate(index);
}

FileSelectEnv* CurrentFileSelect() {
    qzWorld* world = qzWorldManager::s_worlds.GetFirst();
    return world ? dynamic_cast<FileSelectEnv*>(world->m_envs.GetFirst()) : nullptr;
}

class ChainRun {
public:
    explicit ChainRun(qzDemoGame& game) : m_game(game) {}
    void Frame() {
        m_game.m_app.RunFrame();
        if (qzWorldManager::s_currentState != m_states.back()) m_states.push_back(qzWorldManager::s_currentState);
    }
    void Frames(int count) {
        for (int i = 0; i < count; ++i) Frame();
    }
    bool UntilSettled(int32_t state, int budget = 1200) {
        for (int i = 0; i < budget; ++i) {
            Frame();
            if (qzWorldManager::s_currentState == state && !qzWorldManager::IsTransitioning()) return true;
        }
        ADD_FAILURE() << "state " << state << " not settled: state " << qzWorldManager::s_currentState;
        return false;
    }
    // Start pressed twice, a few frames apart: the skip line shows, then the skip.
    void SkipWithStart() {
        for (int press = 0; press < 2; ++press) {
            HoldAction("start", true);
            Frame();
            HoldAction("start", false);
            Frames(5);
        }
    }
    // The keyboard key of the action down for a frame, then eight frames.
    void Press(const char* action) {
        HoldAction(action, true);
        Frame();
        HoldAction(action, false);
        Frames(8);
    }
    std::vector<int32_t> m_states = {qzWorldManager::s_currentState};

private:
    qzDemoGame& m_game;
};

// The whole road of a new game: the title, a new file in the file select, the storybook it starts, the first
// stage, then (requested, as play reaches it only past the last stage's boss) the last flyby, the camp fire's dream, the credits held on buttonA, the dream after them, and back to the splash; each
// scene left by its own input or time.
TEST(FrontEndChain, ANewGameRunsFromTheStorybookThroughTheEpilogueAndTheCreditsBackToTheSplash) {
    qzDemoGame game;
    setenv("QZ_STEAM_RUNNING", "1", 1);
    setenv("QZ_STEAM_FOLDER", (game.m_boot.m_bin + "/steam").c_str(), 1);
    qzSoundRecorder sounds;
    ASSERT_TRUE(game.RunToSplash());
    s_handed.clear();
    s_gameGate = qzNotificationQueue::Get()->m_gate;
    qzNotificationQueue::Get()->m_gate = RecordingGate;

    ChainRun run(game);
    ASSERT_TRUE(run.UntilSettled(GAMESTATE_MENU_TITLE, 600));
    run.Frames(60);
    const int32_t newGames = qzSteamStats::GetInt(StorybookIntroEnv::kStatNewGames, -1);
    // The title's start, and a new file in the file select's first slot: the armoured hero, whom the character
    // prompt offers first, its name left to the default (the name entry's done button, right of and below the
    // keys), no body swap, then the file started.
    run.Press("buttonA");
    ASSERT_TRUE(run.UntilSettled(GAMESTATE_MENU_FILE_SELECT));
    run.Frames(30);
    run.Press("buttonA");
    FileSelectEnv* files = CurrentFileSelect();
    ASSERT_NE(files, nullptr);
    ASSERT_EQ(files->GetState(), FileSelectEnv::kState_Character) << "the demo holds every campaign's story";
    run.Frames(20);
    run.Press("buttonA");
    for (int i = 0; i < 300 && files->GetState() != FileSelectEnv::kState_Name; ++i) run.Frames(1);
    for (int step = 0; step < 9; ++step) run.Press("right");
    run.Press("up");
    ASSERT_EQ(files->GetState(), FileSelectEnv::kState_Name);
    const qzMenuItem* done = files->GetNamePrompt()->GetMenu()->GetSelectedItem();
    ASSERT_NE(done, nullptr);
    EXPECT_EQ(done->m_key, NameEntryPrompt::kNameEntryKey_Done);
    run.Press("buttonA");
    run.Frames(30);
    ASSERT_EQ(files->GetState(), FileSelectEnv::kState_BodyQuestion);
    run.Press("down");
    EXPECT_NE(files->GetMenu()->GetSelectedItem()->m_key, FileSelectEnv::kKey_BodySwap);
    run.Press("buttonA");
    run.Frames(30);
    ASSERT_EQ(files->GetState(), FileSelectEnv::kState_Browse) << "the new file made";
    run.Press("buttonA");
    run.Frames(30);
    ASSERT_EQ(files->GetState(), FileSelectEnv::kState_Confirm);
    run.Press("buttonA");
    ASSERT_TRUE(run.UntilSettled(GAMESTATE_MENU_STORYBOOK));
    run.Frames(40);
    run.SkipWithStart();
    ASSERT_TRUE(run.UntilSettled(GAMESTATE_PLAINS));
    run.Frames(60);
    // Asked for: play reaches the campaign's last flyby only past the last stage's boss, which the route plays
    // (CampaignRoute); from the flyby on, the chain runs by its own input.
    qzWorldManager::RequestState(0, GAMESTATE_CINEMA_ENDING_FLYBY_END, 4, -1.0f, -1.0f, 0.0f);
    ASSERT_TRUE(run.UntilSettled(GAMESTATE_CINEMA_ENDING_FLYBY_END));
    run.Frames(40);
    run.SkipWithStart();
    ASSERT_TRUE(run.UntilSettled(GAMESTATE_CINEMA_ENDING_CAMPFIRE_PRE));
    run.Frames(40);
    run.SkipWithStart();
    ASSERT_TRUE(run.UntilSettled(GAMESTATE_MENU_CREDITS));
    HoldAction("buttonA", true);
    for (int i = 0; i < 900 && !qzWorldManager::IsStatePending(); ++i) run.Frame();
    HoldAction("buttonA", false);
    ASSERT_TRUE(run.UntilSettled(GAMESTATE_CINEMA_ENDING_CAMPFIRE_POST));
    run.Frames(40);
    run.SkipWithStart();
    ASSERT_TRUE(run.UntilSettled(GAMESTATE_MENU_SPLASH));

    EXPECT_EQ(run.m_states, (std::vector<int32_t>{GAMESTATE_MENU_SPLASH, GAMESTATE_MENU_TITLE,
                                                  GAMESTATE_MENU_FILE_SELECT, GAMESTATE_MENU_STORYBOOK,
                                                  GAMESTATE_PLAINS, GAMESTATE_CINEMA_ENDING_FLYBY_END,
                                                  GAMESTATE_CINEMA_ENDING_CAMPFIRE_PRE, GAMESTATE_MENU_CREDITS,
                                                  GAMESTATE_CINEMA_ENDING_CAMPFIRE_POST, GAMESTATE_MENU_SPLASH}));
    for (int32_t event : {76, 52, 29, 24}) EXPECT_GE(sounds.Count(event), 1) << "event " << event;
    EXPECT_EQ(qzSteamStats::GetInt(1, -1), 1) << "\"Started\"";
    EXPECT_EQ(qzSteamStats::GetInt(StorybookIntroEnv::kStatNewGames, -1), newGames + 1) << "\"NewGames\"";
    ASSERT_GE(s_handed.size(), 4u);
    EXPECT_EQ(std::vector<uint32_t>(s_handed.end() - 4, s_handed.end()), (std::vector<uint32_t>{0, 45, 65, 85}))
        << "the credits' always-given achievements, last";
    // The credits' achievements reach the save: once their pop-ups have gone it is written to the Steam cloud,
    // where the next boot reads them. The pop-ups go in game time but the save thread keeps the wall clock, which a
    // loaded machine stretches: each frame waits a millisecond for it.
    for (int i = 0; i < 5000 && (qzNotificationQueue::Get()->GetItemCount() > 0 || SaveManager::Get()->GetPendingJobs() > 0);
         ++i) {
        game.m_app.RunFrame();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(SaveManager::Get()->GetSaveStatus(), 0);
    EXPECT_TRUE(std::filesystem::exists(game.m_boot.m_bin + "/steam/remote/" + SaveManager::kSaveFileName));
    auto saved = std::make_unique<SaveFileData>();
    SaveInputBlock input;
    bool inputUpgraded = false;
    SaveManager::LoadFiles(*saved, input, inputUpgraded);
    for (uint32_t achievement : {0u, 14u, 31u}) {
        EXPECT_NE(saved->global.uAchievementUnlocked[achievement], 0) << "achievement " << achievement << " saved";
    }
    qzNotificationQueue::Get()->m_gate = s_gameGate;
    game.m_app.Shutdown();
    unsetenv("QZ_STEAM_RUNNING");
    unsetenv("QZ_STEAM_FOLDER");
}

}  // namespace front_end_chain_test
