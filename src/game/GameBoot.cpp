// The game's hooks: the boot phases, the ticks, the restart and the shutdown.
#include <cstdio>

#include "media/AssetManager.h"
#include "frontend/ConfirmButtons.h"
#include "game/BattleFighters.h"
#include "game/CommandLineSwitches.h"
#include "game/Game.h"
#include "hud/PauseMenu.h"
#include "tables/GameState.h"
#include "game/NPCBehaviors.h"
#include "game/ObjectFactory.h"
#include "save/SaveData.h"
#include "save/Achievements.h"
#include "save/SaveManager.h"
#include "save/SaveTransfer.h"
#include "save/SessionManager.h"
#include "tables/SoundTables.h"
#include "hud/LocalizedSequence.h"
#include "hud/MenuFrames.h"
#include "hud/MessagePrompt.h"
#include "qzBackgroundTask.h"
#include "qzCommandLine.h"
#include "qzConsole.h"
#include "qzController.h"
#include "qzDevMenu.h"
#include "qzInput.h"
#include "qzMain.h"
#include "qzMenuManager.h"
#include "qzObject.h"
#include "qzPlatform.h"
#include "qzSingleton.h"
#include "qzSoundManager.h"
#include "qzSoundScene.h"
#include "qzSpawnManager.h"
#include "qzTransitionEffect.h"
#include "qzWorldManager.h"

namespace {
constexpr const char* kSoundProject = "sound.fev";
constexpr int32_t kSoundScenes = 3;
// Given both to StartOutputEarly and to Init in the services phase, so the two agree on one count.
constexpr int32_t kSoundEventSlots = 256;
// Stands only until the settings phase replaces it with the volumes from the options.
constexpr float kSceneVolumeFactor = 0.8f;
// Indices for GetScene, so they must stay below kSoundScenes.
enum : int32_t { kScene_Effects = 0, kScene_Interface = 1, kScene_Music = 2 };

// Out and in transitions of the first state and of a restart.
constexpr int32_t kTransitionOut = 5;
constexpr int32_t kTransitionIn = 6;
// The developer menu comes and goes as its entries start states: a quick fade out, a slower one in.
constexpr int32_t kDevMenuTransitionOut = 0, kDevMenuTransitionIn = 4;
constexpr float kRestartTransitionTime = 0.75f;

// Sound groups by edition, in load order: the groups every edition has first.
struct SoundGroup {
    const char* name;
    int32_t editionA;  // -1: every edition
    int32_t editionB;
};
// A row loads when its first edition is negative or either edition matches. kEdition_Reaper, for
// example, gets the first five groups, then VOROZER_SFX, MUSIC_V2 and VOROZER_MUSIC, eight in all;
// kEdition_All gets all ten.
const SoundGroup kSoundGroups[] = {
    {"MUSIC", -1, -1},
    {"EFFECT_UI", -1, -1},
    {"VO", -1, -1},
    {"EFFECT", -1, -1},
    {"EFFECT_M", -1, -1},
    {"PLAGUE_SFX", kEdition_Alchemist, kEdition_All},
    {"VOROZER_SFX", kEdition_Reaper, kEdition_All},
    {"MUSIC_V2", kEdition_Reaper, kEdition_All},
    {"PLAGUE_MUSIC", kEdition_Alchemist, kEdition_All},
    {"VOROZER_MUSIC", kEdition_Reaper, kEdition_All},
};

void* AcquirePak(const char* path) {
    AssetRef reference = AssetManager::GetAsset(path);
    AssetHandle* handle = reference.Get();
    handle->AddReference();  // the application's hold outlives the local reference
    return handle;
}

// Gives back the reference AcquirePak added, so it must run once for each acquired handle.
void ReleasePak(void* handle) { static_cast<AssetHandle*>(handle)->DropReference(); }

void EmptyStateSwitch() {}

// The game's root object: no components, one per process, built before main.
class GameRoot : public qzObject, public qzSingleton<GameRoot> {};
GameRoot s_gameRoot;
}  // namespace

DebugGrid& DebugGrid::Get() {
    static DebugGrid s_grid;
    return s_grid;
}

void Game::InstallHooks() {
    qzApp& app = qzApp::Get();
    app.m_callbacks.m_bootStep = BootStep;
    app.m_callbacks.m_earlyInit = [] {
        // Comes first because BootServices later picks the sound groups by the edition set here.
        DetectEdition();
        // The sound output opens beside the window; the services step waits for it.
        qzSoundManager::Get().StartOutputEarly(kSoundEventSlots);
    };
    app.m_callbacks.m_tick = Tick;
    app.m_callbacks.m_tickSuspended = TickPaused;
    app.m_callbacks.m_shutdown = Shutdown;
    app.m_callbacks.m_leaveState = OnLeaveState;
    app.m_callbacks.m_restartRequest = PendingRestart;
    app.m_callbacks.m_stateSwitch = EmptyStateSwitch;
    app.m_pakHooks.m_acquire = AcquirePak;
    app.m_pakHooks.m_release = ReleasePak;
    qzSpawnManager::s_createObject = ObjectFactory::CreateForSpawn;
    NPCBehaviors::Install();
    BattleFighters::Install();
    qzMenuManager::s_hooks.m_swapButtonName = ConfirmButtons::SwapButtonName;
    // Reads the option at each call, so a swap made by the menuConfirmBack command shows without
    // installing the hook again.
    qzMenuManager::s_hooks.m_isConfirmCancelSwapped = [] { return SaveData::GetGlobalBlock().uInputConfirmCancelSwap != 0; };
    MenuFrames::Install();
}

bool Game::IsQuitRequested() { return qzApp::IsQuitRequested(); }

// False means the phase has to be run again. Only the two waiting phases can hold the boot up: the
// load is requested in phase 1, awaited in phase 2, and its options take effect in phases 3 and 4.
bool Game::BootStep(int32_t phase) {
    switch (phase) {
    case kBootPhase_Services: return BootServices();
    case kBootPhase_WaitForLoad: return WaitForLoad();
    case kBootPhase_Settings: ApplySettings(); return true;
    case kBootPhase_ApplySave: ApplySave(); return true;
    case kBootPhase_WaitForSound: return WaitForSound();
    case kBootPhase_FirstState: RequestFirstState(); return true;
    default: return true;
    }
}

// Requests the save load and the sound groups; whether they have finished is checked in later
// phases by WaitForLoad and WaitForSound.
bool Game::BootServices() {
    qzBackgroundTask& task = qzBackgroundTask::Get();
    // Set before the load request, so a job started from here on already finds its prompt
    // callbacks.
    task.m_startCallback = OnJobStart;
    task.m_updateCallback = OnJobUpdate;

    SaveManager* saves = SaveManager::Get();
    saves->Init();
    saves->RequestLoad(false);

    qzSoundManager& sound = qzSoundManager::Get();
    const qzSoundInitParams params = {kSoundProject,
                                      kSoundScenes,
                                      SoundTables::GetEventNames(),
                                      SoundTables::kEventCount,
                                      SoundTables::GetGroups(),
                                      SoundTables::GetGroupCount(),
                                      SoundTables::GetNamedRecords(),
                                      SoundTables::kNamedRecordCount,
                                      kSoundEventSlots};
    sound.Init(&params);
    const int32_t edition = Installation::GetEdition();
    for (const SoundGroup& group : kSoundGroups) {
        if (group.editionA < 0 || edition == group.editionA || edition == group.editionB) {
            sound.LoadGroup(group.name);
        }
    }
    for (int32_t scene = kScene_Effects; scene <= kScene_Music; ++scene) {
        sound.GetScene(scene)->SetVolume(kSceneVolumeFactor);
    }

    qzPlatform& platform = qzPlatform::Get();
    // ChooseLanguage draws on these flags when no language is saved, so they have to be set before
    // the settings phase.
    platform.SetLanguageOffered(kLanguage_JapaneseKanji, false);
    platform.SetLanguageOffered(kLanguage_JapaneseKana, false);
    platform.SetLanguageOffered(kLanguage_Russian, true);
    platform.SetLanguageOffered(kLanguage_BrazilianPortuguese, true);

    g_animLocalizeHook = GetLocalizedSequence;

    // Made only if there is none yet; Shutdown deletes it.
    if (!AssetManager::Exists()) new AssetManager();
    saves->CreateSavingIndicator();
    SessionManager::Get()->LoadSessionFile();

    DebugGrid::Get();
    Achievements::Setup();
    qzConsole::s_gridSpaceHook = [](uint8_t space) { DebugGrid::Get().m_screenSpace = space; };
    qzDevMenu::s_stateInfo = [](uint32_t state) {
        const GameStateInfo& info = GameStateInfo::Get(int32_t(state));
        return qzDevMenu::StateInfo{info.m_displayName, info.m_category};
    };
    InstallTextTags();

    const SaveGlobalBlock& options = SaveData::GetGlobalBlock();
    qzInput* input = qzInput::Get();
    qzController* controller = input->GetController(0);
    controller->m_merge = 1;
    controller->m_touchEnabled = options.uTouchEnabled > 0 ? 1 : 0;
    controller->m_rumbleEnabled = options.uRumbleEnabled > 0 ? 1 : 0;
    input->AssignAllPlayersToRecent();
    SessionManager* session = SessionManager::Get();
    session->m_multiplayer = 0;
    session->SetPlayerCount(1);

    for (uint32_t channel = 0; channel < SaveData::kControllerChannels; ++channel) {
        SaveData::ApplyControllerConfig(channel);
    }
    return true;
}

// A load that ends with a status above zero takes several calls: one raises the message and
// answers false, the following ones update it, and once it is finished the status is cleared and
// the phase can end.
bool Game::WaitForLoad() {
    // Ahead of the progress test, so a message already showing keeps running while the load does.
    if (s_jobPrompt) s_jobPrompt->Update(qzApp::Get().GetClampedDt());
    SaveManager* saves = SaveManager::Get();
    if (saves->IsLoadInProgress()) return false;
    // Dismissing the message accepts the defaults; without this the boot would wait behind it for good.
    if (s_jobPrompt && s_jobPrompt->IsFinished()) saves->ClearLoadStatus();
    const int32_t status = saves->GetLoadStatus();
    if (status > 0) {
        if (!s_jobPrompt) s_jobPrompt = new MessagePrompt(nullptr, 0.0f, 0.0f, 0.0f, MessagePrompt::MessageForKind(status));
        return false;
    }
    delete s_jobPrompt;
    s_jobPrompt = nullptr;
    return true;
}

// Runs in phase 3 and again from ApplySave, where the options may have been cleared in between;
// each run sets everything afresh.
void Game::ApplySettings() {
    const SaveGlobalBlock& options = SaveData::GetGlobalBlock();
    qzSoundManager& sound = qzSoundManager::Get();
    sound.GetScene(kScene_Effects)->SetVolume(options.fVolumeSfx);
    sound.GetScene(kScene_Interface)->SetVolume(options.fVolumeSfx);
    sound.GetScene(kScene_Music)->SetVolume(options.fVolumeMusic);
    ChooseLanguage();
}

void Game::ChooseLanguage() {
    qzPlatform& platform = qzPlatform::Get();
    const int32_t saved = SaveData::GetGlobalBlock().sLanguage;
    // Zero or more is a saved choice and wins over detection; a negative value means none is
    // saved.
    if (saved >= 0) {
        platform.SetLanguage(static_cast<uint32_t>(saved));
        return;
    }
    uint32_t language = platform.GetDetectedLanguage();
    if (!platform.IsLanguageOffered(language)) {
        // Takes the lowest-numbered offered language. The count is tested before the lookup, so no
        // index past the last language is asked about, and English stands in when nothing is
        // offered.
        for (language = 0; language < kLanguage_Count && !platform.IsLanguageOffered(language); ++language) {}
        if (language == kLanguage_Count) language = kLanguage_English;
    }
    platform.SetLanguage(language);
    // Stored back so that later readers of the detected language get the one really in use.
    platform.SetDetectedLanguage(language);
}

void Game::ApplySave() {
    // Without a good load nothing is applied and s_bootSettingsApplied stays 0, which
    // AreBootSettingsApplied reports.
    if (!SaveManager::Get()->HasLoadSucceeded()) return;
    // Has to precede the next two calls, so that they apply the cleared values and not the loaded
    // ones.
    if (qzCommandLine::HasSwitch(CommandLineSwitches::kClearSave)) SaveData::Clear();
    SaveData::ApplyInputBindings();
    ApplySettings();
    s_bootSettingsApplied = 1;
}

bool Game::WaitForSound() {
    const qzSoundManager& sound = qzSoundManager::Get();
    // Waits for the two groups named here, not for the rest of kSoundGroups; both are in rows
    // every edition loads. A quit request ends the wait, so closing the game does not hang on
    // loading sounds.
    return (sound.IsGroupLoaded("EFFECT_UI") && sound.IsGroupLoaded("MUSIC")) || IsQuitRequested();
}

void Game::RequestFirstState() {
    // Set before the first request, so that the first state's world is built through OnWorldChange
    // too.
    qzWorldManager::s_worldChangeHook = OnWorldChange;
    qzWorldManager::RequestState(kTransitionOut, kFirstState, kTransitionIn, -1.0f, -1.0f, 0.0f);
    RegisterConsoleCommands();
}


void Game::Tick(float dt) {
    SaveManager::Get()->TickSavingIndicator(dt);
    s_runTime += dt;
    // Happens once, when the run time passes two seconds. With dt 0.5 the fourth tick reaches
    // exactly 2.0 and does nothing; the fifth arms it. A later change to s_focusPauseAllowed is
    // not overwritten here.
    if (!s_focusPauseArmed && s_runTime > kFocusPauseDelay) {
        s_focusPauseArmed = 1;
        PauseMenu::s_focusPauseAllowed = 1;
    }
    qzApp& app = qzApp::Get();
    qzSoundManager& sound = qzSoundManager::Get();
    if (SaveData::GetGlobalBlock().uPauseOnLostFocus && !app.m_hasFocus && PauseMenu::s_focusPauseAllowed) {
        sound.SetPausedAll(true);
        app.m_autoPaused = 1;
        s_pausedByFocus = 1;
    } else if (s_pausedByFocus) {
        sound.SetPausedAll(false);
        app.m_autoPaused = 0;
    }
    OpenDevMenuOnKey();
}

void Game::OpenDevMenuOnKey() {
    const int32_t state = qzWorldManager::s_currentState;
    // The pending test keeps a held key from requesting the menu again on every tick while the
    // change is under way; the range test guards the table lookup below.
    if (qzWorldManager::IsStatePending() || state < 0 || state >= kGameStateCount) return;
    if (GameStateInfo::Get(state).m_kind == kGameStateKind_Developer) return;
    qzInput* input = qzInput::GetIfExists();
    const qzController* pad = input ? input->GetPlayerController(0) : nullptr;
    if (!pad || !pad->IsDevMenuKeyDown()) return;
    qzWorldManager::RequestState(kDevMenuTransitionOut, GAMESTATE_DEVINIT, kDevMenuTransitionIn, -1.0f, -1.0f, 0.0f);
}

// Resumes sound and clears m_autoPaused when focus is back after a pause made by Tick. The time
// passed is ignored, so it does not count towards s_runTime.
void Game::TickPaused(float) {
    qzApp& app = qzApp::Get();
    if (s_pausedByFocus && SaveData::GetGlobalBlock().uPauseOnLostFocus && app.m_hasFocus) {
        qzSoundManager::Get().SetPausedAll(false);
        app.m_autoPaused = 0;
    }
}

void Game::Shutdown() {
    // The engine's task outlives the game: a job state set after the shutdown must not build the game's prompt.
    qzBackgroundTask& task = qzBackgroundTask::Get();
    // Cleared only while they are still the game's, so callbacks put in by others since then
    // survive.
    if (task.m_startCallback == OnJobStart) task.m_startCallback = nullptr;
    if (task.m_updateCallback == OnJobUpdate) task.m_updateCallback = nullptr;
    delete s_jobPrompt;
    s_jobPrompt = nullptr;
    SessionManager* session = SessionManager::Get();
    session->ReleaseSessionFile();
    session->FreeRecordingBuffers(true, true);
    SaveManager::Get()->DestroySavingIndicator();
    SaveManager::Get()->FreeBuffer();
    DebugGrid::Get();
    printf("GameShutdown\n");
    SaveTransfer* transfer = SaveTransfer::Get();
    if (transfer->m_flag) transfer->m_flag = 0;
    // The last step, after the prompt and the saving indicator are gone. Deleting null is harmless
    // when no manager was made.
    delete AssetManager::GetIfExists();
}

void Game::OnLeaveState() {
    if (qzWorldManager::s_currentState == GAMESTATE_LV_ARENA) SessionManager::Get()->FreeRecordingBuffers(true, true);
}

bool Game::PendingRestart() {
    // Answers false before touching kRestartFlag, so the flag stays as it is until no other state
    // change is pending.
    if (qzWorldManager::IsStatePending()) return false;
    SessionManager::Get()->m_restartValue &= ~SessionManager::kRestartFlag;
    qzWorldManager::SetTransition(new qzTransitionEffect(kTransitionOut, kRestartTransitionTime, 0.0f),
                                  new qzTransitionEffect(kTransitionIn, kRestartTransitionTime, 0.0f), kFirstState);
    return true;
}

int Game::OnJobStart(int32_t jobKind) {
    // There is one prompt at a time: a new job replaces the message of the one before.
    delete s_jobPrompt;
    s_jobPrompt = new MessagePrompt(nullptr, 0.0f, 0.0f, 0.0f, MessagePrompt::MessageForKind(jobKind));
    return 0;
}

bool Game::OnJobUpdate(float dt) {
    // True ends the job's message. With no prompt there is nothing to wait for; otherwise the
    // prompt has to finish first.
    if (!s_jobPrompt) return true;
    s_jobPrompt->Update(dt);
    if (!s_jobPrompt->IsFinished()) return false;
    delete s_jobPrompt;
    s_jobPrompt = nullptr;
    return true;
}
