// The sound test in process on the demo data, as the title's item reaches it with the armoured hero's campaign
// cleared: one list, opened in its song menu; accept plays the chosen song in the music scene, accept again
// pauses it; the picture shows the song grid; back requests the title.
#include <gtest/gtest.h>

#include <vector>

#include "save/SaveData.h"
#include "tables/GameState.h"
#include "qzMain.h"
#include "qzSoundEvent.h"
#include "qzSoundManager.h"
#include "qzSoundScene.h"
#include "qzWorldManager.h"
#include "sound/qzEventSystem.h"
#include "support/qzDemoGame.h"
#include "support/qzOwnProcess.h"
#include "support/qzSoundRecorder.h"

namespace sound_test_demo_test {

QZ_OWN_PROCESS_SUITE(SoundTestDemo);

// The sound clock stands still, so no song ends between two frames of the test however slowly they run.
uint32_t StillClock() { return 1000; }

int MusicPlays(const qzSoundRecorder& sounds, int32_t eventId) {
    int count = 0;
    for (const qzSoundRecorder::Play& play : sounds.Plays()) count += play.scene == 2 && play.eventId == eventId;
    return count;
}

const qzSoundEvent* FindMusic(int32_t eventId) {
    const qzSoundEvent* found = nullptr;
    qzSoundManager::Get().GetScene(2)->GetEvents().ForEach([&](const qzSoundEvent* event) {
        if (event->GetEventId() == eventId) found = event;
    });
    return found;
}

TEST(SoundTestDemo, OneListOpensInTheSongMenuAcceptPlaysAndPausesAndBackRequestsTheTitle) {
    qzDemoGame game;
    qzSoundRecorder sounds;
    ASSERT_TRUE(game.RunToSplash());
    qzEventSystem::SetClock(StillClock);
    SaveData::GetGlobalBlock().uCampaignsCleared = 1;
    ASSERT_TRUE(game.RunToState(GAMESTATE_MENU_SOUNDTEST));
    // The second song of list 0 plays at once; accept on the first slot plays the first song (event 52).
    EXPECT_EQ(MusicPlays(sounds, 36), 1);
    EXPECT_EQ(MusicPlays(sounds, 52), 0);
    game.Press("buttonA");
    EXPECT_EQ(MusicPlays(sounds, 52), 1);
    const qzSoundEvent* song = FindMusic(52);
    ASSERT_NE(song, nullptr);
    EXPECT_FALSE(song->IsPaused());
    const int songPlays = MusicPlays(sounds, 52);
    const int otherPlays = MusicPlays(sounds, 36);
    game.Press("buttonA");
    EXPECT_EQ(MusicPlays(sounds, 52), songPlays) << "the same song is paused, not played again";
    EXPECT_EQ(MusicPlays(sounds, 36), otherPlays);
    song = FindMusic(52);
    ASSERT_NE(song, nullptr);
    EXPECT_TRUE(song->IsPaused());

    // The grid's eighteen scrolls stand in the lower left quarter: lit pixels there.
    ASSERT_TRUE(game.RunCaptureFrame());
    unsigned width = 0, height = 0;
    const std::vector<unsigned char> rgb = qzDemoGame::ReadScreenshot(&width, &height);
    ASSERT_FALSE(rgb.empty());
    int lit = 0;
    for (unsigned y = height * 135 / 240; y < height * 200 / 240; ++y) {
        for (unsigned x = width * 40 / 400; x < width * 190 / 400; ++x) {
            const unsigned char* p = &rgb[(size_t(y) * width + x) * 3];
            lit += (p[0] > 64 || p[1] > 64 || p[2] > 64) ? 1 : 0;
        }
    }
    // Eighteen scrolls of about 8 by 8 pixels in the base-size window, and their labels; the grid's frame is dark.
    EXPECT_GT(lit, 18 * 40) << "the song grid";

    game.Press("buttonB");
    EXPECT_TRUE(qzWorldManager::s_pendingState == GAMESTATE_MENU_TITLE ||
                qzWorldManager::s_currentState == GAMESTATE_MENU_TITLE);
    EXPECT_TRUE(game.RunUntilSettled(GAMESTATE_MENU_TITLE));
    game.m_app.Shutdown();
    qzEventSystem::SetClock(nullptr);
}

}  // namespace sound_test_demo_test
