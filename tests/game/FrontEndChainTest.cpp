// The front end in process on the demo data with the Steam stand-in running: the boot's splash hands over to
// the title by itself, the title shows its menu under the cursor, and the credits roll, held on buttonA,
// shows the campaign's heading colour and awards the always-given achievements.
#include <gtest/gtest.h>

#include <SDL2/SDL_keycode.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "fixture/qzDemoScreensWriter.h"
#include "save/Achievements.h"
#include "tables/GameState.h"
#include "qzInput.h"
#include "qzKeyboard.h"
#include "qzMain.h"
#include "steam/qzSteamApi.h"
#include "qzSteamStats.h"
#include "qzWorldManager.h"
#include "support/qzDemoGame.h"
#include "support/qzOwnProcess.h"
#include "support/qzSoundRecorder.h"
#include "support/qzUnlockWatch.h"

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

TEST(FrontEndChain, SplashHandsOverToTheTitleAndTheCreditsShowTheirHeadingsHeldOnButtonA) {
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

    qzUnlockWatch unlocks(128);
    ASSERT_TRUE(game.RunToState(GAMESTATE_MENU_CREDITS));
    const int z = qzKeyboard::FindKey(SDLK_z);  // buttonA of the demo's input map
    qzKeyboard::s_rawState[z] = 1.0f;
    // Twelve times faster: the 4.75 s hold is over in 24 frames, then the first lines rise.
    for (int frame = 0; frame < 30; ++frame) game.m_app.RunFrame();
    qzKeyboard::s_rawState[z] = 0.0f;
    // A fresh save's end of campaign, as the achievement service keeps it: the armoured hero's only.
    EXPECT_EQ(qzUnlockWatch::Unlocked(), (std::vector<uint32_t>{31, 30, 15, 16, 14, 0}));
    ASSERT_TRUE(game.RunCaptureFrame());
    rgb = qzDemoGame::ReadScreenshot(&width, &height);
    EXPECT_GT(CountColour(rgb, 0xfffcc038u), 40) << "the armoured hero's heading colour";
    game.m_app.Shutdown();
    unsetenv("QZ_STEAM_RUNNING");
    unsetenv("QZ_STEAM_FOLDER");
}

}  // namespace front_end_chain_test
