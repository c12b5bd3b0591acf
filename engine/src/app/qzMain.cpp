/*
 * Runs the program from boot through the frame loop to shutdown, around one application object
 * that Get() builds on first use. A frame picks its time step, drains SDL events, updates input,
 * advances the worlds or ticks the suspended callback, then renders, presents and waits. Lower
 * layers call back up through function pointers installed during static initialisation, which look
 * the application up when called. BeginRun has to precede the first RunFrame because it sets the
 * ticks that frame times are measured from. The static quit request is shared by the event code,
 * the reader jobs and Shutdown.
 */
#include "qzMain.h"

#include <SDL.h>
#include <cstring>

#include "qzAssert.h"
#include "qzBackgroundTask.h"
#include "qzBootWorld.h"
#include "qzCommandLine.h"
#include "qzConsole.h"
#include "qzController.h"
#include "qzControllerActRecorder.h"
#include "qzControllerDevicePC.h"
#include "qzDevMenu.h"
#include "qzFont.h"
#include "qzInput.h"
#include "qzKeyboard.h"
#include "qzMemory.h"
#include "qzNotificationQueue.h"
#include "qzRandom.h"
#include "qzRenderDevice.h"
#include "qzRenderObjectPostScale.h"
#include "qzSoundManager.h"
#include "qzTagReaderJob.h"
#include "qzThread.h"
#include "qzWorldManager.h"
#include "steam/qzSteamApi.h"

namespace {
// Single precision, as the step rules compare them.
constexpr float kStep60 = 1.0f / 60.0f;
constexpr float kStep30 = 1.0f / 30.0f;
constexpr float kStep120 = 1.0f / 120.0f;
constexpr float kFastFrameTime = 0.011666667f;  // faster than about 86 Hz
constexpr float kFastFrameWarmUp = 3.0f;        // seconds of game time before pacing may start
constexpr int32_t kFastFramesBeforePacing = 60;
constexpr int kResizeRedraws = 2;
constexpr const char* kGlobalPakName = "global.pak";

// Window modes of the render device.
constexpr int kWindowed = 0;
constexpr int kFakeFullscreen = 1;
constexpr int kFullscreen = 2;
constexpr int kCurrentDisplay = -1;

uint32_t DefaultTicks() { return SDL_GetTicks(); }
void DefaultDelay(uint32_t ms) { SDL_Delay(ms); }

float Seconds(uint32_t fromTick, uint32_t toTick) {
    // Unsigned subtraction stays correct across the wrap: from 0xFFFFFFF0 to 0x10 gives 32 ms, so
    // 0.032 s.
    const uint32_t milliseconds = toTick - fromTick;  // wraps like the 32-bit tick count
    return static_cast<float>(milliseconds) / 1000.0f;
}

struct qzOverlayActivatedPayload {
    uint8_t m_active;
};

// Steam's overlay-activation callback, forwarded to the application.
class qzOverlayCallback : public qzSteamCallbackBase {
public:
    void Run(void* payload) override {
        qzApp::Get().OnOverlayActivated(static_cast<qzOverlayActivatedPayload*>(payload)->m_active != 0);
    }
    void Run(void* payload, bool, uint64_t) override { Run(payload); }
    int GetCallbackSizeBytes() override { return sizeof(qzOverlayActivatedPayload); }
};

// The game picture in window pixels, for the mouse pointer.
bool GameViewport(float* left, float* top, float* width, float* height) {
    const qzRenderDevice* device = qzRenderDevice::GetIfExists();
    if (!device || device->GetWindowWidth() <= 0 || device->GetWindowHeight() <= 0) return false;
    if (device->GetBaseRenderWidth() <= 0 || device->GetBaseRenderHeight() <= 0) return false;
    if (device->GetBackBufferWidth() <= 0 || device->GetBackBufferHeight() <= 0) return false;
    float x, y, w, h;
    bool full = false;
    qzRenderObjectPostScale::ComputeScale(&x, &y, &w, &h, &full);
    // ComputeScale's results are used as fractions of the window: x = 0.125 and w = 0.75 in a
    // window 1600 pixels wide give left = 200 and width = 1200.
    const float windowWidth = static_cast<float>(device->GetWindowWidth());
    const float windowHeight = static_cast<float>(device->GetWindowHeight());
    *left = x * windowWidth;
    *top = y * windowHeight;
    *width = w * windowWidth;
    *height = h * windowHeight;
    return true;
}

// The lower layers reach the application and the keyboard only through these.
bool InstallLowerLayerHooks() {
    qzRenderDevice::s_hooks.m_windowRecreated = [] {
        if (qzKeyboard* keyboard = qzKeyboard::GetIfExists()) keyboard->Clear();
    };
    qzRenderDevice::s_hooks.m_windowModeChanged = [] { qzApp::Get().SetPausedByWindow(true); };
    qzWorldManager::s_appHooks.m_stateSwitch = [] {
        qzApp& app = qzApp::Get();
        if (app.m_callbacks.m_stateSwitch) app.m_callbacks.m_stateSwitch();
    };
    qzWorldManager::s_appHooks.m_getTicks = [] { return qzApp::Get().m_clock.m_getTicks(); };
    qzWorldManager::s_appHooks.m_getStartTicks = [] { return qzApp::Get().m_startTick; };
    qzInput::s_hooks.m_getViewport = GameViewport;
    qzInput::s_hooks.m_consoleHasKeyboard = [] { return qzConsole::IsOpen(); };
    // Reads player 0 only. A false result means there is no input manager, controller or action of
    // that name, and the two outputs are then left unwritten.
    qzDevMenu::s_readAction = [](const char* action, bool* pressed, bool* held) {
        qzInput* input = qzInput::GetIfExists();
        qzController* controller = input ? input->GetPlayerController(0) : nullptr;
        if (!controller || controller->GetActionIndex(action) < 0) return false;
        *pressed = controller->GetActionValueByName(action) != 0.0f;
        *held = controller->GetActionHeldByName(action) != 0.0f;
        return true;
    };
    qzTagReaderJob::s_isQuitRequested = [] { return qzApp::IsQuitRequested(); };
    return true;
}
const bool s_lowerLayerHooks = InstallLowerLayerHooks();
}  // namespace

uint64_t qzApp::s_quitRequest = 0;
char qzApp::s_statusText[kStatusTextSize] = {};

qzApp& qzApp::Get() {
    static qzApp s_app;
    return s_app;
}

qzApp::qzApp() : m_clock{DefaultTicks, DefaultDelay, qzThread::Sleep} {
    m_updateLock = qzCommandLine::HasSwitch(qzSwitch::kLockUpdate) ? 1.0f : 0.0f;
    s_statusText[0] = '\0';
}

qzApp::~qzApp() { ReleaseGlobalPak(); }

void qzApp::Boot() {
    // Best effort. Linux has no process priority class apart from the thread's, and SDL's highest level
    // short of time-critical is HIGH.
    SDL_SetThreadPriority(SDL_THREAD_PRIORITY_HIGH);
    qzMemory::Init();
    qzWorldManager::AddWorld(new qzBootWorld());
}

void qzApp::Run() {
    BeginRun();
    // The count is checked after a frame has run, so a limit of 3 gives exactly 3 frames unless a
    // quit ends the loop earlier.
    for (uint32_t frames = 1; !RunFrame(); ++frames) {
        if (m_frameLimit != 0 && frames >= m_frameLimit) break;
    }
}

void qzApp::BeginRun() {
    m_startTick = m_clock.m_getTicks();
    qzControllerActRecorder::s_startValue = m_startTick;
    m_lastTick = m_startTick;
    g_random.Seed(m_startTick);
    m_gameTime = 0.0f;
    m_quitLoop = false;
}

bool qzApp::RunFrame() {
    // A pause raised by a window mode change ends here, when the next frame starts.
    SetPausedByWindow(false);

    const uint32_t now = m_clock.m_getTicks();
    const float dt = ChooseFrameStep(now);
    m_frameStep = dt;
    m_gameTime += dt;

    PollEvents();
    if (s_quitRequest != 0) m_quitLoop = true;

    if (qzInput* input = qzInput::GetIfExists()) input->Update(dt);
    UpdateRecorders(dt);
    HandleWindowModeKeys();
    UpdateBackgroundTask(dt);
    AdvanceWorld(dt);

    if (m_restartRequest && m_callbacks.m_restartRequest && m_callbacks.m_restartRequest()) m_restartRequest = 0;
    qzConsole::Update(dt);
    // SDL_PollEvent above has pumped the system's messages: there is no separate message queue here.

    qzRenderDevice* device = qzRenderDevice::Get();
    device->Render(dt);
    device->Present();
    // Measured from the tick read at the top of the frame, so time spent in Present counts as
    // work.
    LimitFrame(now);
    SteamAPI_RunCallbacks();
    return m_quitLoop;
}

// Picks the game's step from the vsync mode. With neither vsync nor an update lock, variable vsync
// gets the measured time within limits and the plain mode a fixed 1/60 s. With either of them the
// step is 1/60 s, and under vsync on a fast display this function also sleeps to hold the game to
// that rate.
float qzApp::ChooseFrameStep(uint32_t now) {
    const float elapsed = Seconds(m_lastTick, now);
    m_lastTick = now;

    const qzRenderDevice* device = qzRenderDevice::Get();
    if (!device->GetVsync() && m_updateLock <= 0.0f) {
        m_fastFrameCount = 0;
        if (!device->GetVariableVsync()) return kStep60;
        // A 50 ms hitch becomes a 33.3 ms step, so the game slows down instead of jumping; 5 ms
        // passes through unchanged.
        if (elapsed > kStep30) return kStep30;
        // Two frames can fall within the same millisecond tick, which would otherwise give a step
        // of zero.
        if (elapsed <= 0.0f) return kStep60;
        return elapsed;
    }
    if (m_updateLock <= 0.0f) {
        // Vsync on a display faster than about 86 Hz: keep the game near 60 steps a second. Once on,
        // the pacing stays on, because slow frames reset the count only before it reaches 60.
        if (elapsed < kFastFrameTime && m_gameTime > kFastFrameWarmUp) {
            ++m_fastFrameCount;
            if (m_fastFrameCount > kFastFramesBeforePacing) {
                // At 144 Hz a frame takes about 7 ms: the first 60 fast frames are only counted,
                // and from the 61st on each fast frame sleeps about 9.7 ms.
                const float sleep = kStep60 - elapsed;
                if (sleep > 0.0f) m_clock.m_sleep(sleep);
                // Read again after the sleep, so the next elapsed time leaves the sleep out. With
                // it included, the next frame would look slow and skip its own sleep.
                m_lastTick = m_clock.m_getTicks();
            }
        } else if (m_fastFrameCount < kFastFramesBeforePacing) {
            m_fastFrameCount = 0;
        }
    }
    return kStep60;
}

void qzApp::PollEvents() {
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        switch (event.type) {
        case SDL_QUIT:
            s_quitRequest = 1;
            break;
        case SDL_WINDOWEVENT:
            if (event.window.event == SDL_WINDOWEVENT_RESIZED) {
                qzRenderDevice::Get()->OnResize(event.window.data1, event.window.data2);
            }
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            if (qzKeyboard::Exists()) {
                // The scancode is mapped through the current keyboard layout, without modifiers. A
                // negative index from FindKey means there is no slot for the key and must not
                // reach s_rawState.
                const int key = qzKeyboard::FindKey(SDL_GetKeyFromScancode(event.key.keysym.scancode));
                if (key >= 0) qzKeyboard::s_rawState[key] = event.type == SDL_KEYDOWN ? 1.0f : 0.0f;
            }
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            // The input manager always owns its PC device, so its existence stands for both.
            if (qzInput::Exists() && event.button.button == SDL_BUTTON_LEFT) {
                qzControllerDevicePC::s_rawButtons[0][qzControllerDevicePC::kMouseButton] =
                    event.type == SDL_MOUSEBUTTONDOWN ? 1.0f : 0.0f;
            }
            break;
        default:
            break;
        }
    }
}

void qzApp::UpdateRecorders(float dt) {
    for (int slot = 0; slot < kRecorderSlots; ++slot) {
        if (m_recorders[slot] && m_recorderActive[slot] != 0) m_recorders[slot]->Update(dt);
        m_recorderActiveLastFrame[slot] = m_recorderActive[slot];
    }
}

void qzApp::HandleWindowModeKeys() {
    qzKeyboard* keyboard = qzKeyboard::GetIfExists();
    if (!keyboard) return;
    qzRenderDevice* device = qzRenderDevice::Get();
    if (keyboard->m_pressed[qzKeyboard::kKeyF11] != 0.0f) {
        device->SetWindowMode(kCurrentDisplay, device->GetWindowMode() == kWindowed ? kFakeFullscreen : kWindowed);
    }
    const bool alt =
        keyboard->IsPressedOrHeld(qzKeyboard::kKeyRightAlt) || keyboard->IsPressedOrHeld(qzKeyboard::kKeyLeftAlt);
    if (alt && keyboard->IsPressedOrHeld(qzKeyboard::kKeyReturn)) {
        // This shortcut also accepts held keys, so without the clear the same key press would
        // match again next frame and switch the mode back.
        keyboard->Clear();
        device->SetWindowMode(kCurrentDisplay, device->GetWindowMode() == kWindowed ? kFullscreen : kWindowed);
    }
}

// Once the task's state reaches 2, its callback is polled every frame until it returns true;
// having no callback counts as done. RunFrame calls this before AdvanceWorld, so the worlds can
// advance in the same frame in which m_busy is cleared.
void qzApp::UpdateBackgroundTask(float dt) {
    qzBackgroundTask& task = qzBackgroundTask::Get();
    if (!task.m_busy || task.m_state < 2) return;
    if (!task.m_updateCallback || task.m_updateCallback(dt)) {
        task.m_busy = 0;
        qzSoundManager::Get().SetPausedAll(false);
    }
}

void qzApp::AdvanceWorld(float dt) {
    // A suspended frame skips the sound events, the notification queue and the worlds alike.
    // m_windowPaused is not tested, as that pause acts on sound alone.
    if (qzBackgroundTask::Get().m_busy || m_autoPaused) {
        if (m_callbacks.m_tickSuspended) m_callbacks.m_tickSuspended(dt);
        return;
    }
    qzSoundManager::Get().UpdateEventSystem();
    qzNotificationQueue::Get()->Update(dt);
    qzWorldManager::Update(dt);
    if (m_callbacks.m_tick) m_callbacks.m_tick(dt);
}

void qzApp::LimitFrame(uint32_t now) {
    const qzRenderDevice* device = qzRenderDevice::Get();
    if (device->GetVsync()) return;
    const float work = Seconds(now, m_clock.m_getTicks());
    // With 4 ms of work the fixed case waits 16.67 - 4 = 12.67 ms, cut to 12; variable vsync waits
    // 8.33 - 4 = 4.33 ms, cut to 4.
    float wait = (device->GetVariableVsync() ? kStep120 : kStep60) - work;
    // The lock scales the game's speed: at 2 the step is still 1/60 s but a frame lasts 8.33 ms,
    // so the game runs twice as fast.
    if (m_updateLock > 0.0f) wait = kStep60 / m_updateLock - work;
    // Whole milliseconds, truncated. The last tick stays the frame's start, so the next step covers this wait.
    if (wait > 0.0f) m_clock.m_delay(static_cast<uint32_t>(wait * 1000.0f));
}

void qzApp::Shutdown() {
    qzLog("Shutdown\n");
    // Set before the threads are stopped, so that reader jobs polling it through their hook can
    // see it, and OnSdlEvent stops resizing and redrawing.
    s_quitRequest = 1;
    qzThread::ShutdownAll();
    qzLog("Threads Shutdown\n");
    qzWorldManager::Shutdown();
    if (m_callbacks.m_shutdown) m_callbacks.m_shutdown();
    qzConsole::Shutdown();
    delete qzInput::GetIfExists();
    qzBackgroundTask::Get().DrainJobs();
    qzFont::DestroyAll();
    qzSoundManager::Get().Release();
    qzLog("Force Exit\n");
    delete qzRenderDevice::GetIfExists();
    ReleaseGlobalPak();
    SteamAPI_Shutdown();
    SDL_Quit();
}

void qzApp::InitSteam() {
    if (!SteamAPI_Init()) qzLog("WARNING: Steam client is not running or AppID can not be determined.\n");
    if (!m_overlayCallback) m_overlayCallback = new qzOverlayCallback();
    // Lets InitSteam be called again: the one callback object is unregistered before it is
    // registered anew.
    if (m_overlayCallback->m_callbackFlags & qzSteamCallbackBase::kFlagRegistered) {
        SteamAPI_UnregisterCallback(m_overlayCallback);
    }
    SteamAPI_RegisterCallback(m_overlayCallback, kOverlayCallbackId);
}

void qzApp::CallEarlyInit() {
    if (m_callbacks.m_earlyInit) m_callbacks.m_earlyInit();
}

void qzApp::LoadGlobalPak() {
    if (!m_pakHooks.m_acquire) return;
    void* pak = m_pakHooks.m_acquire(kGlobalPakName);
    // The new reference is taken before the old one is dropped, so reloading the same pak does not
    // let its count reach zero in between. A null result still replaces the old handle.
    ReleaseGlobalPak();
    m_globalPak = pak;
}

void qzApp::ReleaseGlobalPak() {
    if (m_globalPak && m_pakHooks.m_release) m_pakHooks.m_release(m_globalPak);
    m_globalPak = nullptr;
}

float qzApp::GetClampedDt() const {
    if (m_frameStep < kStep60) return kStep60;
    if (m_frameStep > kStep30) return kStep30;
    return m_frameStep;
}

void qzApp::SetPausedByWindow(bool on) {
    qzSoundManager& sound = qzSoundManager::Get();
    if (on) {
        m_windowPaused = 1;
        // Remembers the pause only if this call caused it, so sound that something else had paused
        // stays paused when the window pause ends. A repeated call finds the sound already paused
        // and keeps the flag.
        if (sound.IsInitialised() && !sound.IsPausedAll()) {
            m_soundPausedByWindow = 1;
            sound.SetPausedAll(true);
            sound.UpdateEventSystem();
        }
        return;
    }
    if (!m_windowPaused) return;
    m_windowPaused = 0;
    if (qzKeyboard* keyboard = qzKeyboard::GetIfExists()) keyboard->Clear();
    if (m_soundPausedByWindow) {
        sound.SetPausedAll(false);
        sound.UpdateEventSystem();
        m_soundPausedByWindow = 0;
    }
}

// A click on the title bar reaches no client on X11 or Wayland (the window manager takes it), so the
// title-bar pause comes only from the render device's mode switch here.
int qzApp::OnSdlEvent(void*, SDL_Event* event) {
    if (event->type != SDL_WINDOWEVENT) return 1;
    qzApp& app = Get();
    switch (event->window.event) {
    case SDL_WINDOWEVENT_RESIZED: {
        qzRenderDevice* device = qzRenderDevice::GetIfExists();
        if (IsQuitRequested() || !device || !device->AcceptsResize() || !device->IsInitialised()) break;
        device->OnResize(event->window.data1, event->window.data2);
        // The main loop does not run during a modal size loop: keep the window drawn meanwhile.
        for (int redraw = 0; redraw < kResizeRedraws && device->IsInitialised(); ++redraw) {
            device->Render(0.0f);
            device->Present();
        }
        break;
    }
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        app.m_hasFocus = 1;
        break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
        app.m_hasFocus = 0;
        break;
    default:
        break;
    }
    return 1;
}

// Opening the overlay saves channel 0's flag and disables every channel; closing gives that one
// saved flag to all channels, so differences between channels are not kept.
void qzApp::OnOverlayActivated(bool active) {
    qzInput* input = qzInput::GetIfExists();
    if (!input) return;
    if (active) m_overlayInputEnabled = input->GetController(0)->m_inputEnabled;
    for (uint32_t channel = 0; channel < QZ_CONTROLLERS_MAX; ++channel) {
        input->GetController(channel)->m_inputEnabled = active ? 0 : m_overlayInputEnabled;
    }
}

void qzApp::SetStatusText(const char* dump) {
    // The text must not be null, and its longest accepted length is 2047 characters, as the
    // terminator takes the last byte.
    QZ_ASSERT_TEXT(strlen(dump) < kStatusTextSize, "strlen( dump ) < 2048");
    strcpy(s_statusText, dump);
}
