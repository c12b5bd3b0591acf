// The game's boot from main's hooks to the first state, on a generated data directory.
#include <gtest/gtest.h>

#include <SDL.h>

#include <filesystem>
#include <string>
#include <vector>

#include "fixture/qzFixtureKit.h"
#include "fixture/qzPakWriter.h"
#include "save/Achievements.h"
#include "media/AssetManager.h"
#include "media/ControllerLight.h"
#include "game/Game.h"
#include "tables/GameState.h"
#include "game/MenuWorld.h"
#include "save/SaveData.h"
#include "save/SaveManager.h"
#include "save/SessionManager.h"
#include "stage/tqEnv.h"
#include "stage/tqWorld.h"
#include "frontend/DevBootMenu.h"
#include "cards/CartWorld.h"
#include "hud/MessagePrompt.h"
#include "qzBackgroundTask.h"
#include "qzBootWorld.h"
#include "qzCommandLine.h"
#include "qzFileReader.h"
#include "qzHashString.h"
#include "qzInput.h"
#include "qzMain.h"
#include "qzNotificationQueue.h"
#include "qzPlatform.h"
#include "qzRenderDevice.h"
#include "qzSoundManager.h"
#include "qzSoundScene.h"
#include "qzTransitionEffect.h"
#include "qzWorld.h"
#include "qzWorldManager.h"
#include "support/qzDemoData.h"
#include "support/qzBootFolder.h"
#include "support/qzOwnProcess.h"

// The tests change process-wide singletons and s_phases is not cleared between them, so each one
// counts on starting from fresh static state. The exact phase string and the bindings count of 1
// checked below both depend on that.
QZ_OWN_PROCESS_SUITE(GameBoot);

namespace {
// Caps every frame loop here, so a boot that gets stuck fails its test instead of hanging it.
constexpr int kFrameBudget = 30;

// Time moves only when it is read: the first read gives 16, the next 32. Frame times therefore do
// not depend on the speed of the machine.
uint32_t s_now = 0;
uint32_t FakeTicks() { return s_now += 16; }
// Returns at once and leaves s_now alone, so frame pacing costs no real time.
void FakeDelay(uint32_t) {}
void FakeSleep(float) {}

// Sleeps in real milliseconds through SDL, because the save thread does not run on the fake clock.
// After 20000 polls, at least 20 s, it returns even if the load is still going, and the caller's
// checks then show the difference.
void WaitForSaveThreadLoad() {
    constexpr int kMaxWaitMs = 20000;
    for (int waited = 0; SaveManager::Get()->IsLoadInProgress() && waited < kMaxWaitMs; ++waited) SDL_Delay(1);
}

// Boots on the demo data beside a fake executable folder, with a fake clock. Each boot phase call is logged.
struct GameBoot : ::testing::Test {
    qzBootFolder boot{{}};
    qzApp& app = qzApp::Get();
    // Static because the boot-step hook below captures nothing and so cannot reach a member of the
    // fixture.
    static inline std::vector<int32_t> s_phases;

    GameBoot() {
        EXPECT_TRUE(qzWriteDemoData(boot.m_bin + "/data"));
        app.m_clock = qzAppClock{FakeTicks, FakeDelay, FakeSleep};
        Game::InstallHooks();
        // Assigned after InstallHooks so that this logging wrapper is the hook that stays in
        // place. It still ends in Game::BootStep, so the real phases run.
        app.m_callbacks.m_bootStep = [](int32_t phase) {
            // The load runs on the save thread: letting it end first keeps the phase log the same on every run.
            if (phase == Game::kBootPhase_WaitForLoad) WaitForSaveThreadLoad();
            // Logged before the step runs, so a phase that answers false and is asked again
            // appears once for each try, as in "5 5 5".
            s_phases.push_back(phase);
            return Game::BootStep(phase);
        };
    }

    // Frames until the first state is current; false when the budget runs out.
    bool RunUntilFirstState() {
        // Boot and BeginRun have to come before the first frame. The state is checked after each
        // frame, so a switch made in the 30th frame still counts.
        app.Boot();
        app.BeginRun();
        for (int frame = 0; frame < kFrameBudget; ++frame) {
            app.RunFrame();
            if (qzWorldManager::s_currentState != kGameStateNone) return true;
        }
        return false;
    }

    // Frames until every sound group of the edition has loaded (the title and the screens it stands for wait
    // for them); false when the budget runs out.
    bool RunUntilSoundGroupsLoaded() {
        for (int frame = 0; frame < kFrameBudget && !qzSoundManager::Get().AreGroupsLoaded(); ++frame) app.RunFrame();
        // Asked again after the loop because the loop can end for two reasons. Groups that finish
        // loading in the last allowed frame still give true.
        return qzSoundManager::Get().AreGroupsLoaded();
    }
};
}  // namespace

TEST_F(GameBoot, BootsThroughThePhasesIntoTheSplashScreenWithoutAClosingEffect) {
    ASSERT_TRUE(RunUntilFirstState()) << "phases so far: " << qzJoinPhases(s_phases);
    // Phase 2 is done at once when no save file exists; phase 5 waits for the frames' event-system updates
    // to load "MUSIC", then "EFFECT_UI".
    EXPECT_EQ(qzJoinPhases(s_phases), "1 2 4 5 5 5 6 ");
    EXPECT_TRUE(qzSoundManager::Get().IsGroupLoaded("MUSIC"));
    EXPECT_TRUE(qzSoundManager::Get().IsGroupLoaded("EFFECT_UI"));
    EXPECT_FALSE(qzSoundManager::Get().IsNoSound()) << "the demo's sound.fev was loaded";
    EXPECT_EQ(qzWorldManager::s_currentState, GAMESTATE_MENU_SPLASH);
    EXPECT_EQ(qzWorldManager::s_effects[qzWorldManager::kEffect_Out], nullptr) << "no closing effect at boot";
    EXPECT_STREQ(qzApp::GetStatusText(), "TQ: Splash Screen");
    EXPECT_STREQ(qzRenderDevice::GetWindowTitle(), Game::GetWindowTitle()) << "the edition's title";
    EXPECT_EQ(Installation::GetEdition(), kEdition_All) << "the demo holds the story packs of every campaign played";

    // An assert, since GetFirst below is used without a null check. A count of 1 also shows that
    // no second world was left beside the menu's.
    ASSERT_EQ(qzWorldManager::s_worlds.GetSize(), 1u) << "the boot world went with the switch";
    qzWorld* world = qzWorldManager::s_worlds.GetFirst();
    EXPECT_NE(dynamic_cast<MenuWorld*>(world), nullptr);
    EXPECT_EQ(world->m_envs.GetSize(), 1u);
    AssetManager* assets = AssetManager::Get();
    EXPECT_NE(assets->FindPak(qzHashString("challenge_01.pak")), nullptr) << "the splash screen's pack";
    EXPECT_NE(assets->FindPak(qzHashString("global.pak")), nullptr);

    EXPECT_TRUE(qzBackgroundTask::Get().m_startCallback == Game::OnJobStart);
    EXPECT_FALSE(qzPlatform::Get().IsLanguageOffered(kLanguage_JapaneseKanji));
    EXPECT_TRUE(qzPlatform::Get().IsLanguageOffered(kLanguage_Russian));
    EXPECT_FLOAT_EQ(qzSoundManager::Get().GetScene(2)->GetEffectiveVolume(), 0.5f) << "fVolumeMusic applied";
    EXPECT_EQ(SaveData::GetControllerConfigMask(), 0xffffu);
    EXPECT_EQ(SaveData::GetBindingsAppliedCount(), 1u);
    EXPECT_TRUE(qzNotificationQueue::Get()->m_notify == Achievements::OnUnlocked) << "feats set up in phase 1";
    EXPECT_TRUE(qzNotificationQueue::Get()->m_drained == Achievements::RequestSave);
    const qzController* pad = qzInput::Get()->GetController(0);
    EXPECT_EQ(pad->m_merge, 1) << "single-player: channel 0 merges every pad";
    EXPECT_EQ(pad->m_touchEnabled, 1);
    EXPECT_EQ(SessionManager::Get()->m_playerCount, 1);
    EXPECT_TRUE(std::filesystem::exists(std::string(qzFileReader::GetSaveFolder()) + "/session.bin"));

    EXPECT_NE(SaveManager::Get()->GetThread(), nullptr);
    // Called by hand so that its effects can be checked. From here on the test uses only static
    // queries on AssetManager, not the pointers fetched above.
    app.Shutdown();
    EXPECT_EQ(SaveManager::Get()->GetThread(), nullptr) << "the stopped save thread is forgotten";
    EXPECT_FALSE(AssetManager::Exists());
    EXPECT_EQ(AssetManager::GetCachedPakCount(), 0u) << "every pack went at shutdown";
}

// Shows the order of two boot steps through one value: the options must be back at their default
// before the boot settings read them.
TEST_F(GameBoot, ClearSaveSwitchClearsTheOptionsBeforeTheBindingsAreApplied) {
    // Static and writable, like a real argv, so the strings outlive any pointer to them that the
    // command line holds.
    static char program[] = "amberlattice";
    static char clearSave[] = "-clearsave";
    static char* args[] = {program, clearSave};
    // Must be set before the boot, which is when the switch is read.
    qzCommandLine::Set(2, args);
    // A value other than the default, so that finding 0.5 later proves the block was cleared.
    SaveData::GetGlobalBlock().fVolumeMusic = 0.1f;
    ASSERT_TRUE(RunUntilFirstState());
    EXPECT_FLOAT_EQ(SaveData::GetGlobalBlock().fVolumeMusic, 0.5f);
    // Had the settings been applied before the clearing, the music scene would still play at 0.1
    // while the options already said 0.5.
    EXPECT_FLOAT_EQ(qzSoundManager::Get().GetScene(2)->GetEffectiveVolume(), 0.5f);
    EXPECT_TRUE(Game::AreBootSettingsApplied());
}

// Lets a normal boot pass phase 2 first, then calls that phase directly with a failed status. The
// direct calls go round the logging hook and add nothing to s_phases.
TEST_F(GameBoot, LoadStatusKeepsTheBootInPhaseTwoBehindItsPrompt) {
    app.Boot();
    app.BeginRun();
    SaveManager* saves = SaveManager::Get();
    // One frame runs several phases: 1, 2 and 4 finish at once and the boot stops in 5, which has
    // to wait for later frames.
    app.RunFrame();
    ASSERT_EQ(qzJoinPhases(s_phases), "1 2 4 5 ") << "a good load passes at once";

    // A later load that found the file unreadable: phase 2 shows the message and stays.
    saves->m_loadStatus = SaveManager::kLoadStatus_Unreadable;
    EXPECT_FALSE(Game::BootStep(Game::kBootPhase_WaitForLoad));
    ASSERT_NE(Game::GetJobPrompt(), nullptr);
    EXPECT_EQ(Game::GetJobPrompt()->GetMessageId(), 39);
    // Kept to compare by address: the second call must find the open prompt and not make another.
    MessagePrompt* prompt = Game::GetJobPrompt();
    EXPECT_FALSE(Game::BootStep(Game::kBootPhase_WaitForLoad));
    EXPECT_EQ(Game::GetJobPrompt(), prompt) << "one prompt while the status stays";
    // Stands in for the player dismissing the message: the prompt is built, then put in its closed
    // state with no input or frames.
    prompt->Build();
    prompt->m_state = MessagePrompt::kState_Closed;
    // This call sees the closed prompt, lets go of it and sets the load status back to 0. Without
    // that reset the same message would come up again on the next try.
    EXPECT_TRUE(Game::BootStep(Game::kBootPhase_WaitForLoad)) << "dismissing the message lets the boot go on";
    EXPECT_EQ(Game::GetJobPrompt(), nullptr);
    EXPECT_EQ(saves->GetLoadStatus(), 0);
}

TEST_F(GameBoot, EachKindBuildsItsWorld) {
    ASSERT_TRUE(RunUntilFirstState());
    // The check is a plain function pointer, which lambdas without captures convert to. For the
    // two worlds with an Exists query, both the type and the registered instance are checked.
    struct Case {
        int32_t state;
        bool (*isExpected)(qzWorld*);
    };
    const Case cases[] = {
        {GAMESTATE_PLAINS, [](qzWorld* w) { return dynamic_cast<tqWorld*>(w) != nullptr && tqWorld::Exists(); }},
        {GAMESTATE_DEVINIT, [](qzWorld* w) { return dynamic_cast<DevBootMenu*>(w) != nullptr; }},
        {GAMESTATE_MENU_TITLE, [](qzWorld* w) { return dynamic_cast<MenuWorld*>(w) != nullptr; }},
        {GAMESTATE_CARTING, [](qzWorld* w) { return dynamic_cast<CartWorld*>(w) != nullptr && CartWorld::Exists(); }},
    };
    for (const Case& c : cases) {
        // Removes the world of the previous pass before the next is made, so tqWorld::Exists and
        // CartWorld::Exists speak only of the current case.
        qzWorldManager::DestroyWorlds();
        // CreateWorld is given a kind, a path and a mode but no state, so the current state is set
        // by hand first. The status text checked below must name this state.
        qzWorldManager::s_currentState = c.state;
        const GameStateInfo& row = GameStateInfo::Get(c.state);
        qzWorld* world = Game::CreateWorld(row.m_kind, row.m_levelPath, row.m_mode);
        EXPECT_TRUE(world && c.isExpected(world)) << "state " << c.state << " of kind " << row.m_kind;
        EXPECT_EQ(std::string(qzApp::GetStatusText()), std::string("TQ: ") + row.m_displayName);
        // Hands the world to the manager, whose DestroyWorlds removes it in the next pass. The
        // last one, the CartWorld, is still there after the loop.
        if (world) qzWorldManager::AddWorld(world);
    }
    EXPECT_FALSE(tqWorld::Exists()) << "the gameplay world went with the next switch";
    EXPECT_EQ(Game::CreateWorld(kGameStateKind_None, "", 0), nullptr);
}

// Follows the mode from the state's table row through CreateWorld into the world's environment. No
// boot is run: the current state and the row are all it needs.
TEST_F(GameBoot, StagePlayModeReachesTheGameplayWorldAndItsEnvironment) {
    qzWorldManager::s_currentState = GAMESTATE_BATTLE_VILLAGE;
    const GameStateInfo& row = GameStateInfo::Get(GAMESTATE_BATTLE_VILLAGE);
    qzWorld* world = Game::CreateWorld(row.m_kind, row.m_levelPath, row.m_mode);
    ASSERT_TRUE(tqWorld::Exists());
    EXPECT_STREQ(tqWorld::Get()->GetLevelPath(), "levels/battleMode/battle_village");
    EXPECT_EQ(tqWorld::Get()->m_pEnv->m_mode, kGameStateMode_Battle);
    // This world was never added to the manager, so the test deletes it itself. The destructor
    // must also clear the instance that Exists reports.
    delete world;
    EXPECT_FALSE(tqWorld::Exists());
}

TEST_F(GameBoot, NoWorldStateIsFatalAtTheSwitch) {
    qzWorldManager::s_currentState = GAMESTATE_BLANK;
    // The death test runs the call in a child process and matches its error output, so the fatal
    // stop does not end this test. The pattern is a regular expression: the escaped brackets match
    // the text if(!(pWorld)).
    EXPECT_DEATH(Game::OnWorldChange(GAMESTATE_MENU_TITLE, GAMESTATE_BLANK), "if\\(!\\(pWorld\\)\\)");
}

TEST_F(GameBoot, LeavingAMenuStateUnloadsExactlyItsPack) {
    ASSERT_TRUE(RunUntilFirstState());
    AssetManager* assets = AssetManager::Get();
    // Taken while the splash pack is still loaded. Exactly one fewer afterwards, together with the
    // two lookups, shows that this pack went and nothing else did.
    const int32_t withSplash = assets->GetLoadedPakCount();
    // Leave the splash screen for the title screen, which has no pack.
    qzWorldManager::RequestState(0, GAMESTATE_MENU_TITLE, 0, 0.0f, 0.0f, 0.0f);
    // The request does not switch at once, so frames run until the title is current or the budget
    // is spent. The assert after the loop tells the two apart.
    for (int frame = 0; frame < kFrameBudget && qzWorldManager::s_currentState != GAMESTATE_MENU_TITLE; ++frame) {
        app.RunFrame();
    }
    ASSERT_EQ(qzWorldManager::s_currentState, GAMESTATE_MENU_TITLE);
    EXPECT_EQ(assets->FindPak(qzHashString("challenge_01.pak")), nullptr);
    EXPECT_EQ(assets->GetLoadedPakCount(), withSplash - 1);
    EXPECT_NE(assets->FindPak(qzHashString("global.pak")), nullptr);
    EXPECT_STREQ(qzApp::GetStatusText(), "TQ: Title Screen");
}

TEST_F(GameBoot, LevelMapHoldsItsScreenUnderATransitionAndCountsPlayTime) {
    ASSERT_TRUE(RunUntilFirstState());
    ASSERT_TRUE(RunUntilSoundGroupsLoaded());
    // Swaps the booted world for a menu world made by hand. The state has to be set before the
    // constructor runs, because it picks the screen from the current state.
    qzWorldManager::DestroyWorlds();
    qzWorldManager::s_currentState = GAMESTATE_MENU_LEVELMAP;
    auto* world = new MenuWorld();
    qzWorldManager::AddWorld(world);
    ASSERT_EQ(world->m_envs.GetSize(), 1u);
    qzEnv* screen = world->m_envs.GetFirst();
    EXPECT_EQ(screen->m_frameCount, 1u) << "the screen gets one update at once";
    EXPECT_FLOAT_EQ(world->m_holdTime, MenuWorld::kLevelMapHoldTime);

    // Both counters may already hold time from the boot, so the checks below compare differences
    // and not totals.
    const double playTime = SaveData::GetGlobalBlock().fTotalPlayTime;
    const double slotPlayTime = SaveManager::Get()->GetActiveRecord().fPlayTime;
    qzWorldManager::RequestState(3, GAMESTATE_MENU_TITLE, 3, 1.0f, 1.0f, 0.0f);  // a transition plays
    world->Update(0.1f);  // hold 0.6: held
    EXPECT_EQ(screen->m_frameCount, 1u);
    EXPECT_NEAR(SaveData::GetGlobalBlock().fTotalPlayTime - playTime, 0.1, 1e-6) << "held time still counts";
    EXPECT_NEAR(SaveManager::Get()->GetActiveRecord().fPlayTime - slotPlayTime, 0.1, 1e-6)
        << "the active slot's play time counts too";
    // Ends the transition and destroys the world the manager held, so the pointer is cleared to
    // keep it from being used again.
    qzWorldManager::Shutdown();
    world = nullptr;
    qzWorldManager::s_currentState = GAMESTATE_MENU_LEVELMAP;
    // Set before the next world is made, since m_countsPlayTime is already decided when the
    // constructor returns.
    SessionManager::Get()->SetNameCode(MenuWorld::kNameCode_NoPlayTime, true);
    // Lives on the stack and is not given to the manager, which would otherwise delete it.
    MenuWorld quiet;
    EXPECT_EQ(quiet.m_countsPlayTime, 0) << "name code 232 stops the play-time count";
    quiet.Update(0.1f);  // no transition: the screen advances
    // One update comes from the constructor and one from the call above, 1 + 1 = 2.
    EXPECT_EQ(quiet.m_envs.GetFirst()->m_frameCount, 2u);
}

TEST_F(GameBoot, ScreensSetTheControllerLights) {
    const struct {
        int32_t state;
        uint32_t colour;
    } cases[] = {
        {GAMESTATE_MENU_TITLE, 0xff009cff},
        {GAMESTATE_MENU_STORYBOOK, 0xff000000},
        {GAMESTATE_CINEMA_ENDING_VILLAGE, 0xff009cff},  // a cinematic shown by a menu world shows the title
        {GAMESTATE_MENU_FILE_SELECT, 0xFFFCC038},       // its own screen leaves the hero's colour
    };
    // Gives each listed state that names a pack an empty one in the data folder before the boot,
    // so its world finds a file to load. States without a pack name are skipped.
    for (const auto& c : cases) {
        if (const char* pakName = GameStateInfo::Get(c.state).m_pakName) {
            ASSERT_TRUE(fixture::WriteFile(boot.m_bin + "/data/" + pakName + ".pak", fixture::WritePak({})));
        }
    }
    ASSERT_TRUE(RunUntilFirstState());
    EXPECT_EQ(ControllerLight::GetChannelColour(0), 0xffffffffu) << "the splash screen lights white";
    ASSERT_TRUE(RunUntilSoundGroupsLoaded());
    EXPECT_EQ(ControllerLight::GetDefault(), 0xFFFCC038u) << "the armoured hero's colour";
    for (const auto& c : cases) {
        qzWorldManager::DestroyWorlds();
        qzWorldManager::s_currentState = c.state;
        qzWorldManager::AddWorld(new MenuWorld());
        // No frame has run, so the constructor alone must have set the light. Reading channel 15,
        // where the splash check read channel 0, shows that the colour reaches beyond the first
        // pad.
        EXPECT_EQ(ControllerLight::GetChannelColour(15), c.colour) << "state " << c.state;
    }
}
