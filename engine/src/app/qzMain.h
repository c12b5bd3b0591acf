#pragma once
// The application object: boot, the main loop and shutdown.
#include <cstdint>

union SDL_Event;
class qzControllerActRecorder;
class qzSteamCallbackBase;

// The game's hooks, in slot order; null slots are skipped.
struct qzAppCallbacks {
    bool (*m_bootStep)(int32_t phase) = nullptr;  // 0: repeated each frame until it answers true
    void (*m_earlyInit)() = nullptr;              // 1: edition set-up, before the render device exists
    void (*m_tick)(float dt) = nullptr;           // 2: every frame in which the world advanced
    void (*m_tickSuspended)(float dt) = nullptr;  // 3: every frame in which it did not
    void (*m_shutdown)() = nullptr;               // 4: after the worlds are destroyed
    void (*m_leaveState)() = nullptr;             // 5: never called by the engine
    bool (*m_restartRequest)() = nullptr;         // 6: while the restart request is set; true clears it
    void (*m_stateSwitch)() = nullptr;            // 7: by the world manager when it switches the state
};

// Where the main loop takes its time and waits. Tests drive frames with a fake clock through it.
struct qzAppClock {
    uint32_t (*m_getTicks)();           // milliseconds
    void (*m_delay)(uint32_t ms);       // the frame limiter's wait
    void (*m_sleep)(float seconds);     // the fast-frame pacing's wait
};

// The asset manager is the game's: it lends the application "global.pak" through these.
struct qzAppPakHooks {
    void* (*m_acquire)(const char* path) = nullptr;  // a handle holding one reference
    void (*m_release)(void* handle) = nullptr;
};

class qzApp {
public:
    static constexpr int kRecorderSlots = 4;
    static constexpr uint32_t kStatusTextSize = 2048;
    static constexpr int kOverlayCallbackId = 331;

    // Built on the first call, destroyed at process exit.
    static qzApp& Get();
    ~qzApp();

    void Boot();
    // The main loop; returns when the program should end.
    void Run();
    // Run's set-up before the first frame.
    void BeginRun();
    // One frame of the loop; true when the loop ends after it.
    bool RunFrame();
    void Shutdown();

    void InitSteam();
    void CallEarlyInit();
    void LoadGlobalPak();
    // The frame step clamped to [1/60, 1/30] seconds.
    float GetClampedDt() const;
    void SetPausedByWindow(bool on);
    // The SDL event filter; always keeps the event.
    static int OnSdlEvent(void* userData, SDL_Event* event);
    void OnOverlayActivated(bool active);

    static void RequestQuit() { s_quitRequest = 1; }
    static bool IsQuitRequested() { return s_quitRequest == 1; }
    // Nothing reads it back: it stays in memory where a crash dump shows it.
    static void SetStatusText(const char* dump);
    static const char* GetStatusText() { return s_statusText; }

    qzAppCallbacks m_callbacks;
    qzAppPakHooks m_pakHooks;
    qzAppClock m_clock;
    void* m_globalPak = nullptr;
    qzSteamCallbackBase* m_overlayCallback = nullptr;
    uint8_t m_saveIdle = 1;  // written by the save manager: 1 while no save is queued
    uint8_t m_windowPaused = 0;
    uint8_t m_soundPausedByWindow = 0;
    int32_t m_fastFrameCount = 0;
    uint32_t m_startTick = 0;
    // 0 off; otherwise the game steps 1/60 s and, with vsync off, frames last (1/60)/lock s.
    float m_updateLock = 0.0f;
    qzControllerActRecorder* m_recorders[kRecorderSlots] = {};
    int32_t m_recorderActive[kRecorderSlots] = {};
    int32_t m_recorderActiveLastFrame[kRecorderSlots] = {};
    uint8_t m_showFrameRate = 0;
    float m_frameStep = 0.0f;
    uint8_t m_restartRequest = 0;
    uint8_t m_hasFocus = 1;
    uint8_t m_autoPaused = 0;
    // Run stops after this many frames; 0 never (headless runs of the bare engine).
    uint32_t m_frameLimit = 0;

    // 1 asks the program to end; compare with exactly 1.
    static uint64_t s_quitRequest;

private:
    qzApp();
    qzApp(const qzApp&) = delete;
    qzApp& operator=(const qzApp&) = delete;

    float ChooseFrameStep(uint32_t now);
    void PollEvents();
    void UpdateRecorders(float dt);
    void HandleWindowModeKeys();
    void UpdateBackgroundTask(float dt);
    void AdvanceWorld(float dt);
    void LimitFrame(uint32_t now);
    void ReleaseGlobalPak();

    static char s_statusText[kStatusTextSize];

    uint32_t m_lastTick = 0;
    float m_gameTime = 0.0f;  // seconds of frame steps since Run began
    bool m_quitLoop = false;
    uint8_t m_overlayInputEnabled = 1;  // channel 0's input-enabled byte when the overlay came up
};
