// The game's hooks outside the boot: focus pause, background-job prompts, restart and the language choice.
#include <gtest/gtest.h>

#include "game/Game.h"
#include "save/SaveData.h"
#include "save/SaveManager.h"
#include "save/SessionManager.h"
#include "tables/SoundTables.h"
#include "fixture/qzSoundProjectWriter.h"
#include "hud/MessagePrompt.h"
#include "qzBackgroundTask.h"
#include "qzMain.h"
#include "qzPlatform.h"
#include "qzSoundManager.h"
#include "qzTransitionEffect.h"
#include "qzWorldManager.h"
#include "support/qzTempFolder.h"
#include "support/qzOwnProcess.h"

// The tests drive process-wide objects (the app, the global save block, the world manager) and
// mostly leave their changes behind, so a new test here should set each value it depends on.
QZ_OWN_PROCESS_SUITE(GameHooks);

namespace {
// Half a second is exact in binary, so the loop below runs a whole number of ticks: 1.0 gives two
// and 2.5 gives five.
constexpr float kDt = 0.5f;

// Loses focus once the given run time has passed and reports whether the world stopped.
bool PausesAfterLosingFocusAt(float runTime) {
    // The tick that notices the lost focus comes on top of the run time, so an argument of 1.0
    // ends at 1.5 s and 2.5 ends at 3.0 s. The app starts out with focus, as nothing here sets it
    // before the loop.
    qzApp& app = qzApp::Get();
    for (float t = 0.0f; t < runTime; t += kDt) Game::Tick(kDt);
    app.m_hasFocus = 0;
    Game::Tick(kDt);
    return app.m_autoPaused != 0;
}
}  // namespace

TEST(GameHooks, LosingFocusInTheFirstTwoSecondsDoesNotPause) {
    EXPECT_FALSE(PausesAfterLosingFocusAt(1.0f));
    EXPECT_FALSE(qzSoundManager::Get().IsPausedAll());
}

TEST(GameHooks, LosingFocusLaterPausesUntilFocusReturns) {
    qzApp& app = qzApp::Get();
    ASSERT_TRUE(PausesAfterLosingFocusAt(2.5f));
    EXPECT_TRUE(qzSoundManager::Get().IsPausedAll());
    // A paused tick without focus must keep the pause; only the one after focus is back lifts it,
    // and the sounds resume with it.
    Game::TickPaused(kDt);
    EXPECT_EQ(app.m_autoPaused, 1) << "still without focus";
    app.m_hasFocus = 1;
    Game::TickPaused(kDt);
    EXPECT_EQ(app.m_autoPaused, 0);
    EXPECT_FALSE(qzSoundManager::Get().IsPausedAll());
}

// Three seconds is longer than the run that pauses in the test above, so the option alone holds
// the pause back.
TEST(GameHooks, WithPauseOnLostFocusOffFocusNeverPauses) {
    SaveData::GetGlobalBlock().uPauseOnLostFocus = 0;
    EXPECT_FALSE(PausesAfterLosingFocusAt(3.0f));
}

TEST(GameHooks, JobPromptShowsTheJobsMessageAndEndsTheJobWhenClosed) {
    qzBackgroundTask& task = qzBackgroundTask::Get();
    task.m_startCallback = Game::OnJobStart;
    task.m_updateCallback = Game::OnJobUpdate;
    // Setting the state runs the start callback at once, which is why the prompt exists on the
    // next line without a tick.
    EXPECT_EQ(task.SetState(7), qzBackgroundTask::kStarted);
    ASSERT_NE(Game::GetJobPrompt(), nullptr);
    EXPECT_EQ(Game::GetJobPrompt()->GetMessageId(), 37);
    EXPECT_FALSE(Game::OnJobUpdate(kDt));
    Game::GetJobPrompt()->Build();
    // Written by hand in place of a player closing the prompt. The next update then drops the
    // prompt and returns true, which ends the job.
    Game::GetJobPrompt()->m_state = MessagePrompt::kState_Closed;
    EXPECT_TRUE(Game::OnJobUpdate(kDt));
    EXPECT_EQ(Game::GetJobPrompt(), nullptr);
    EXPECT_TRUE(Game::OnJobUpdate(kDt)) << "without a prompt the job is over";
}

TEST(GameHooks, MessagesForJobKinds) {
    // Pairs of job kind and message id. Kinds 5 and 9 lie just outside the range 6 to 8 that has
    // messages; they still get a prompt, with id 0.
    const int32_t cases[][2] = {{6, 38}, {7, 37}, {8, 39}, {0, 0}, {5, 0}, {9, 0}};
    for (const auto& c : cases) {
        Game::OnJobStart(c[0]);
        EXPECT_EQ(Game::GetJobPrompt()->GetMessageId(), c[1]) << "job kind " << c[0];
    }
    // Both hooks are set first so that finding them null after the shutdown proves that it cleared
    // them.
    qzBackgroundTask& task = qzBackgroundTask::Get();
    task.m_startCallback = Game::OnJobStart;
    task.m_updateCallback = Game::OnJobUpdate;
    Game::Shutdown();
    EXPECT_EQ(Game::GetJobPrompt(), nullptr);
    EXPECT_EQ(task.m_startCallback, nullptr) << "the game's hooks go with it";
    EXPECT_EQ(task.m_updateCallback, nullptr);
}

TEST(GameHooks, RestartGoesToTheSplashScreenUnlessAStateIsPending) {
    SessionManager* session = SessionManager::Get();
    // All eight low bits are set, so the check below shows that the restart flag is cleared and
    // its neighbours are kept.
    session->m_restartValue = 0xff;
    qzWorldManager::s_currentState = 187;
    ASSERT_TRUE(Game::PendingRestart());
    EXPECT_EQ(session->m_restartValue, 0xff & ~SessionManager::kRestartFlag);
    EXPECT_EQ(qzWorldManager::s_pendingState, Game::kFirstState);
    ASSERT_NE(qzWorldManager::s_effects[qzWorldManager::kEffect_Out], nullptr);
    EXPECT_EQ(qzWorldManager::s_effects[qzWorldManager::kEffect_Out]->GetType(), 5);
    EXPECT_EQ(qzWorldManager::s_effects[qzWorldManager::kEffect_In]->GetType(), 6);
    EXPECT_FALSE(Game::PendingRestart()) << "a state is pending";
    qzWorldManager::Shutdown();
}

TEST(GameHooks, UnsetLanguageWithJapaneseDetectedFallsToEnglish) {
    qzPlatform& platform = qzPlatform::Get();
    platform.SetDetectedLanguage(kLanguage_JapaneseKana);
    platform.SetLanguageOffered(kLanguage_JapaneseKanji, false);
    platform.SetLanguageOffered(kLanguage_JapaneseKana, false);
    qzTempFolder folder;
    folder.Write("sound.fev", fixture::WriteSoundProject(fixture::SmallSoundProjectRecipe()));
    const qzSoundInitParams params = {"sound.fev", 3, SoundTables::GetEventNames(), SoundTables::kEventCount,
                                      SoundTables::GetGroups(), SoundTables::GetGroupCount(),
                                      SoundTables::GetNamedRecords(), SoundTables::kNamedRecordCount, 256};
    qzSoundManager::Get().Init(&params);
    // -1 means that no language was chosen, so the detected one is considered; it is not offered,
    // and English replaces it. German, set further down, is taken as it stands.
    SaveData::GetGlobalBlock().sLanguage = -1;
    Game::BootStep(Game::kBootPhase_Settings);
    EXPECT_EQ(platform.GetLanguage(), kLanguage_English);
    EXPECT_EQ(platform.GetDetectedLanguage(), kLanguage_English) << "the choice is remembered";

    SaveData::GetGlobalBlock().sLanguage = kLanguage_German;
    Game::BootStep(Game::kBootPhase_Settings);
    EXPECT_EQ(platform.GetLanguage(), kLanguage_German);
}

// The values just below and just above the valid phases, and a negative one, report done at once
// instead of holding up the boot.
TEST(GameHooks, PhasesOutsideOneToSixAreDone) {
    EXPECT_TRUE(Game::BootStep(0));
    EXPECT_TRUE(Game::BootStep(7));
    EXPECT_TRUE(Game::BootStep(-1));
}

TEST(GameHooks, FailedLoadKeepsTheDefaultSettings) {
    SaveManager* saves = SaveManager::Get();
    // A finished load that failed, set up without a file. The phase still returns true so that the
    // boot goes on, but neither settings nor bindings are applied.
    saves->m_loadFinished = 1;
    saves->m_loadStatus = SaveManager::kLoadStatus_Unreadable;
    EXPECT_TRUE(Game::BootStep(Game::kBootPhase_ApplySave));
    EXPECT_FALSE(Game::AreBootSettingsApplied());
    EXPECT_EQ(SaveData::GetBindingsAppliedCount(), 0u);
}
