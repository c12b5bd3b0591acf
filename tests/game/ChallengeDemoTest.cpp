// The title's challenges on the demo data, the whole program in process: with a campaign cleared the title lists
// "Challenges", whose screen starts the first row's challenge; its hero walks into the goal marker, and back on
// the screen the row's first clear turns its medal gold and is written to the save.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include "cards/ChallengeRunner.h"
#include "cards/ChallengeSelectEnv.h"
#include "cards/ChallengeTable.h"
#include "fixture/qzDemoEventWriter.h"
#include "frontend/TitleMenuEnv.h"
#include "player/Player.h"
#include "qzEnv.h"
#include "qzMenuManager.h"
#include "qzInput.h"
#include "qzKeyboard.h"
#include "qzMain.h"
#include "qzNotificationQueue.h"
#include "qzWorld.h"
#include "qzWorldManager.h"
#include "save/SaveData.h"
#include "save/SaveManager.h"
#include "stage/tqEnv.h"
#include "stage/tqWorld.h"
#include "support/qzDemoGameSuite.h"
#include "tables/GameState.h"

namespace challenge_demo_test {

class ChallengeDemo : public qzDemoGameSuite {
protected:
    // With the Steam stand-in running the title opens without its notice.
    static void SetUpTestSuite() { BootSuite({}, true); }
    void SetUp() override {
        qzDemoGameSuite::SetUp();
        m_savedGlobal = SaveData::GetGlobalBlock();
        if (qzNotificationQueue::Exists()) m_savedNotify = qzNotificationQueue::Get()->m_enabled;
    }
    void TearDown() override {
        Hold("right", false);
        SaveData::GetGlobalBlock() = m_savedGlobal;
        s_newlyClearedChallenge = -1;
        s_challengeTab = 0;
        for (int32_t& v : s_challengeScroll) v = 0;
        for (int32_t& v : s_challengeSelection) v = 0;
        // A challenge leaves achievements off until the title refreshes its name codes.
        if (qzNotificationQueue::Exists()) qzNotificationQueue::Get()->m_enabled = m_savedNotify;
    }

    void Frames(int count) {
        for (int i = 0; i < count; ++i) m_game.m_app.RunFrame();
    }
    void Hold(const char* action, bool down) {
        const int32_t key = qzInput::Get()->GetController(0)->GetBinding(action, true, 0);
        ASSERT_GE(key, 0) << action;
        qzKeyboard::s_rawState[key] = down ? 1.0f : 0.0f;
    }
    // One frame with the action's key down.
    void Tap(const char* action) {
        Hold(action, true);
        Frames(1);
        Hold(action, false);
    }
    // The screen of the current state's world.
    template <typename T = ChallengeSelectEnv>
    static T* Screen() {
        const qzListNode<qzWorld>* world = qzWorldManager::s_worlds.GetHead();
        if (!world || !world->owner->m_envs.GetHead()) return nullptr;
        return dynamic_cast<T*>(world->owner->m_envs.GetHead()->owner);
    }
    // The save file as the save thread last wrote it (the thread keeps the wall clock, the frames do not).
    std::unique_ptr<SaveFileData> WrittenSave() {
        for (int i = 0; i < 5000; ++i) {
            if (SaveManager::Get()->GetPendingJobs() == 0 && SaveManager::Get()->GetSaveStatus() != -1) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            Frames(1);
        }
        auto data = std::make_unique<SaveFileData>();
        SaveInputBlock input;
        bool upgraded = false;
        EXPECT_EQ(SaveManager::LoadFiles(*data, input, upgraded), 0);
        return data;
    }

    SaveGlobalBlock m_savedGlobal;
    uint8_t m_savedNotify = 1;
};

TEST_F(ChallengeDemo, TheFirstRowsChallengeClearedByPlayTurnsItsMedalGoldAndIsSaved) {
    const ChallengeEntry& first = kChallengeEntries[0];
    ASSERT_EQ(first.m_gameState, GAMESTATE_CHALLENGE_10);
    SaveGlobalBlock& global = SaveData::GetGlobalBlock();
    // As the demo's save holds it: the first campaign cleared, its notices read, no challenge cleared.
    global.uCampaignsCleared = 1;
    global.uMessagePromptsViewed = 0x4 | 0x80 | 0x8 | 0x8000;
    global.uChallengeTQFlags = 0;
    ASSERT_FALSE(SaveData::IsChallengeCleared(uint32_t(first.m_campaign), uint64_t(first.m_slot)));

    // The title, its notices done: the item under start is "Challenges" once a campaign is cleared.
    ASSERT_TRUE(m_game.RunToState(GAMESTATE_MENU_TITLE));
    const TitleMenuEnv* title = Screen<TitleMenuEnv>();
    ASSERT_NE(title, nullptr);
    for (int i = 0; i < 600 && title->GetPromptStep() != TitleMenuEnv::kPromptStepDone; ++i) {
        if (title->GetPrompt()) Tap("buttonA");
        Frames(10);
    }
    ASSERT_EQ(title->GetPromptStep(), TitleMenuEnv::kPromptStepDone);
    Frames(60);
    Tap("down");
    Frames(15);
    ASSERT_NE(title->GetMenu()->GetSelectedItem(), nullptr);
    EXPECT_EQ(title->GetMenu()->GetSelectedItem()->m_key, TitleMenuEnv::kItem_Challenges);
    Tap("buttonA");
    Frames(1);  // the menu acts on the press in the next frame
    EXPECT_EQ(qzWorldManager::s_pendingState, GAMESTATE_MENU_CHALLENGE);
    ASSERT_TRUE(m_game.RunUntilSettled(GAMESTATE_MENU_CHALLENGE));
    ChallengeSelectEnv* screen = Screen();
    ASSERT_NE(screen, nullptr);
    ASSERT_NE(screen->GetPanel(), nullptr);
    ASSERT_NE(screen->GetPanel()->Row(0), nullptr);
    EXPECT_FALSE(screen->GetPanel()->Row(0)->IsGold());

    // The first row's window, confirmed.
    Frames(60);
    Tap("buttonA");
    Frames(40);
    Tap("buttonA");
    ASSERT_TRUE(m_game.RunUntilSettled(GAMESTATE_CHALLENGE_10));
    tqEnv* env = tqWorld::Get()->m_pEnv;
    ChallengeRunner* runner = tqEnv::FindChallengeRunner(env);
    ASSERT_NE(runner, nullptr);
    EXPECT_EQ(runner->m_goal, ChallengeRunner::kGoal_ReachGoal);
    EXPECT_FLOAT_EQ(runner->m_timeLimit, 60.0f);
    EXPECT_EQ(runner->m_secondStartPending, 1) << "the second player's point waits for a second hero";
    Player* hero = env->m_pPlayer[0];
    ASSERT_NE(hero, nullptr);
    ASSERT_LT(hero->GetPosition().x, fixture::demo_event::kGoalX);

    // A short walk right into the marker clears it.
    Frames(150);
    Hold("right", true);
    for (int i = 0; i < 600 && !runner->IsCleared(); ++i) Frames(1);
    Hold("right", false);
    ASSERT_TRUE(runner->IsCleared()) << "the hero at x " << hero->GetPosition().x;
    EXPECT_TRUE(SaveData::IsChallengeCleared(uint32_t(first.m_campaign), uint64_t(first.m_slot)));

    // Back on the screen, from its first frame, the row sparkles for 2.0 s, then shows gold.
    screen = nullptr;
    for (int i = 0; i < 600 && !screen; ++i) {
        Frames(1);
        if (qzWorldManager::s_currentState == GAMESTATE_MENU_CHALLENGE) screen = Screen();
    }
    ASSERT_NE(screen, nullptr);
    ASSERT_NE(screen->GetPanel(), nullptr);
    ChallengeMedalHud* row = screen->GetPanel()->Row(0);
    ASSERT_NE(row, nullptr);
    int frames = 0;
    while (!row->IsGold() && frames < 600) {
        Frames(1);
        ++frames;
    }
    ASSERT_TRUE(row->IsGold());
    EXPECT_NEAR(frames, 120, 3) << "gold after 2.0 s";
    EXPECT_EQ(screen->GetPanel()->GetState(), ChallengeListPanel::kState_Rest);

    // The clear's bit in the written save.
    const std::unique_ptr<SaveFileData> written = WrittenSave();
    EXPECT_EQ(written->global.uChallengeTQFlags & (1ull << first.m_slot), 1ull << 9);
}

}  // namespace challenge_demo_test
