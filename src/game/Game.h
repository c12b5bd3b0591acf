#pragma once
// The game's side of the application: the hooks it hands the engine.
#include <cstdint>

#include "tables/GameState.h"
#include "tables/Installation.h"

// What the crash-report library is handed. Field order as the library expects; the sizes are this build's.
struct CrashReportAppRecord {
    uint32_t m_size;
    const char* m_appId;        // 36-character GUID text naming the product at the report service
    const char* m_prefix;
    const wchar_t* m_appName;
    const wchar_t* m_company;
    uint16_t m_version[4];      // filled from the executable, or the fixed first part
    uint32_t m_further[2];
};

// 44 bytes: the size, then the value 1 at offset 8.
struct CrashReportHandlerSettings {
    uint32_t m_size;
    uint32_t m_reserved;
    uint32_t m_mode;
    uint8_t m_rest[32];
};

enum CrashReportEntry : int {
    kCrashReport_InitCrashRpt,
    kCrashReport_SendReport,
    kCrashReport_IsReadyToExit,
    kCrashReport_SetCustomInfo,
    kCrashReport_AddUserInfoToReport,
    kCrashReport_RemoveUserInfoFromReport,
    kCrashReport_AddFileToReport,
    kCrashReport_RemoveFileFromReport,
    kCrashReport_GetVersionFromApp,
    kCrashReport_GetVersionFromFile,
    kCrashReport_EntryCount,
};

using CrashReportInitFn = int (*)(CrashReportAppRecord* app, CrashReportHandlerSettings* settings, int flags);
using CrashReportReadyFn = int (*)();
using CrashReportVersionFn = int (*)(CrashReportAppRecord* app);

struct qzConsoleArgs;
struct qzExceptionInfo;
class MessagePrompt;
class qzWorld;

// 64 points filled by the console commands "grid" and "gridAdd".
struct DebugGrid {
    static constexpr int kPointCount = 64;
    static DebugGrid& Get();

    float m_points[kPointCount][3] = {};
    uint8_t m_screenSpace = 0;  // 0: the points are in game space
};

class Game {
public:
    // The phases the boot world drives, repeated each frame until done.
    enum BootPhase : int32_t {
        kBootPhase_Services = 1,
        kBootPhase_WaitForLoad = 2,
        kBootPhase_Settings = 3,
        kBootPhase_ApplySave = 4,
        kBootPhase_WaitForSound = 5,
        kBootPhase_FirstState = 6,
    };
    static constexpr float kFocusPauseDelay = 2.0f;  // seconds of run time before losing focus pauses
    static constexpr int32_t kFirstState = GAMESTATE_MENU_SPLASH;

    // The eight application hooks and the asset manager's pack hooks.
    static void InstallHooks();

    // Hook slot 0. Phases other than 1 to 6 answer true.
    static bool BootStep(int32_t phase);
    static bool IsQuitRequested();
    static void Tick(float dt);
    static void TickPaused(float dt);
    // The developer-menu key of player 0's controller opens the developer menu from any other screen: no
    // screen of the game leads there.
    static void OpenDevMenuOnKey();
    static void Shutdown();
    static void OnLeaveState();
    static bool PendingRestart();
    // The background task's callbacks: a message box while a job runs.
    static int OnJobStart(int32_t jobKind);
    static bool OnJobUpdate(float dt);
    static MessagePrompt* GetJobPrompt() { return s_jobPrompt; }
    // Phase 4 applied the saved settings (only after a good load).
    static bool AreBootSettingsApplied() { return s_bootSettingsApplied != 0; }
    static void RegisterConsoleCommands();
    // The game's text tags and colour names, handed to the formatter at boot.
    static void InstallTextTags();
    static void CmdUnlock(const qzConsoleArgs& args);
    static void CmdMenuConfirmBack(const qzConsoleArgs& args);
    static void CmdGameStateName(const qzConsoleArgs& args);
    // "battlesetup e0 e1 [e2 [e3]]": a fresh versus session whose slots play those character entries (21 a random
    // one, -1 none); what a setup screen would fill before a battle stage is entered.
    static void CmdBattleSetup(const qzConsoleArgs& args);
    // The menu-string key of a state's title, or null.
    static const char* GetStateTitleKey(int32_t state, int32_t previousState);

    // The world-change hook: builds the new state's world and hands it to the world manager.
    static void OnWorldChange(int32_t previousState, int32_t newState);
    // Null for kinds without a world.
    static qzWorld* CreateWorld(int32_t kind, const char* levelPath, int32_t mode);

    // Hook slot 1, run in the data directory before the window opens: the edition, the titles and the save folder.
    // No story pack and no battle pack is fatal.
    static bool DetectEdition();
    // The edition the present packs make, or -1 when there is neither a story pack nor the battle pack.
    using FileTest = bool (*)(const char* path);
    static int32_t ChooseEdition(FileTest exists);
    // Hands the edition to the installation and chooses its window and save-folder titles.
    static void SetEdition(int32_t edition);
    static const char* GetWindowTitle() { return s_windowTitle; }
    static const char* GetSaveFolderTitle() { return s_saveFolderTitle; }

    // Crash reporting, all in static initialisation and at exit; the library is optional.
    // Loads the library beside the executable; without it (the usual case) installs the fallback handler.
    static bool CrashReporterInit();
    // The part of CrashReporterInit after the library was loaded: resolves every entry point through lookup
    // (null: no library). Answers whether the library is usable.
    using EntryLookup = void* (*)(void* context, const char* name);
    static bool CrashReporterAttach(EntryLookup lookup, void* context);
    static bool CrashReporterInitFromApp();
    static void CrashReporterStart();
    static long CrashReporterHandler(const qzExceptionInfo* info);
    // At exit: lets the library finish (bounded), then removes the fallback handler.
    static void CrashReporterWaitReady();
    // How CrashReporterWaitReady waits between polls; null restores qzThread::Sleep. Tests count the time.
    using SleepFn = void (*)(float seconds);
    static void SetCrashReporterSleep(SleepFn sleep);
    // The whole start-up sequence, run by a static initialiser.
    static void CrashReporterStaticInit();
    static bool IsCrashReporterAvailable();
    static bool IsCrashReporterInitialised();
    static bool IsCrashReporterHandlerInstalled();

private:
    static bool BootServices();
    static bool WaitForLoad();
    static void ApplySettings();
    static void ApplySave();
    static bool WaitForSound();
    static void RequestFirstState();
    static void ChooseLanguage();

    static inline MessagePrompt* s_jobPrompt = nullptr;
    static inline float s_runTime = 0.0f;
    static inline uint8_t s_focusPauseArmed = 0;
    static inline uint8_t s_pausedByFocus = 0;
    static inline uint8_t s_bootSettingsApplied = 0;

    static inline const char* s_windowTitle = nullptr;
    static inline const char* s_saveFolderTitle = nullptr;
};
