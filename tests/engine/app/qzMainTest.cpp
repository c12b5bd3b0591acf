/*
 * Runs the application object one frame at a time against a fake clock and a stub render device,
 * and checks pacing, step order, pausing, window and input events, and start-up and shutdown. The
 * fixture installs the clock, command line and device before it calls BeginRun; Frame then moves
 * the fake time and runs one frame. Waits are recorded and added to the fake time, so tests can
 * compare exact milliseconds. Callbacks take a Snapshot of the services' counters in mid-frame,
 * which shows what had already run at that point. The application, the clock and the recordings
 * are shared globals that the tests expect to find fresh.
 */
#include "qzMain.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "qzBackgroundTask.h"
#include "support/qzLogCapture.h"
#include "qzCommandLine.h"
#include "qzConsole.h"
#include "qzControllerActRecorder.h"
#include "qzControllerDevicePC.h"
#include "qzFont.h"
#include "qzInput.h"
#include "qzKeyboard.h"
#include "qzNotificationQueue.h"
#include "qzRandom.h"
#include "qzRenderDevice.h"
#include "qzSoundManager.h"
#include "steam/qzSteamApi.h"
#include "support/qzOwnProcess.h"

// Tests here expect empty wait lists and an untouched application singleton, while TearDown
// deletes just the render device. They therefore depend on each test starting with fresh globals.
QZ_OWN_PROCESS_SUITE(qzApp);
QZ_OWN_PROCESS_SUITE(qzAppTest);

namespace {
// The two ends of the step range under variable vsync: 16.67 ms at the short end and 33.33 ms at
// the long end.
constexpr float kStep60 = 1.0f / 60.0f;
constexpr float kStep30 = 1.0f / 30.0f;

// The fake clock: waits advance it, as real waits would.
uint32_t s_now = 1000;
// The two lists tell the two ways of waiting apart. The frame limiter waits in whole milliseconds
// through s_delays, and the pacing under vsync waits in seconds through s_sleeps.
std::vector<uint32_t> s_delays;
std::vector<float> s_sleeps;
uint32_t s_tickReads = 0;
void (*s_onTickRead)(uint32_t read) = nullptr;

// The read is counted before the hook runs, so the first read after a reset is number 1. The hook
// sees the state at the very moment the frame asks for the time.
uint32_t FakeTicks() {
    ++s_tickReads;
    if (s_onTickRead) s_onTickRead(s_tickReads);
    return s_now;
}
void FakeDelay(uint32_t ms) {
    s_delays.push_back(ms);
    s_now += ms;
}
// The cast drops the fraction of a millisecond: a sleep of 9.67 ms moves the clock by 9.
void FakeSleep(float seconds) {
    s_sleeps.push_back(seconds);
    s_now += static_cast<uint32_t>(seconds * 1000.0f);
}

// Sets state that the base class keeps in members a subclass can reach, so that a test can choose
// the vsync mode and the resize behaviour directly.
class TestRenderDevice : public qzRenderDevice {
public:
    void SetVsync(bool vsync, bool variableVsync) {
        m_vsync = vsync;
        m_variableVsync = variableVsync;
    }
    void SetInitialised(bool initialised) { m_initialised = initialised; }
    void SetAcceptsResize(bool accept) { m_acceptResize = accept; }
};

// What the services have been asked to do so far.
struct Calls {
    // Snapshot fills these by position, so a new or moved member needs the same change there.
    uint32_t input, recorder, notification, eventSystem, console, render, present, steam;
};
qzControllerActRecorder s_recorder;

// Returns plain numbers, so a saved snapshot does not change as the services go on counting. A
// missing input manager or render device counts as 0, which lets tests without them use it too.
Calls Snapshot() {
    const qzRenderDevice* device = qzRenderDevice::GetIfExists();
    return Calls{qzInput::Exists() ? qzInput::Get()->GetUpdateCount() : 0u,
                 s_recorder.GetUpdateCount(),
                 qzNotificationQueue::Get()->GetUpdateCount(),
                 qzSoundManager::Get().GetEventSystemUpdateCount(),
                 qzConsole::GetUpdateCount(),
                 device ? device->GetRenderCount() : 0u,
                 device ? device->GetPresentCount() : 0u,
                 qzSteamGetRunCallbacksCount()};
}


class qzAppTest : public ::testing::Test {
protected:
    // The order matters: the clock must be in place before BeginRun, which reads the start tick
    // from it, and the command line before the device is constructed.
    void SetUp() override {
        m_app.m_clock = qzAppClock{FakeTicks, FakeDelay, FakeSleep};
        // The device starts windowed only when asked; its own default is fullscreen.
        static char program[] = "qz_tests";
        // Static storage keeps the argument strings valid after SetUp returns.
        static char window[] = "-window";
        static char* argv[] = {program, window};
        qzCommandLine::Set(2, argv);
        m_device = new TestRenderDevice();
        m_app.BeginRun();
    }
    // Deletes through the singleton and not through m_device, because constructing the device is
    // what registered it. Deleting a null pointer does nothing.
    void TearDown() override { delete qzRenderDevice::GetIfExists(); }

    // One frame that begins `ms` after the last one.
    bool Frame(uint32_t ms) {
        // The time moves before the frame starts, so the frame measures `ms` plus whatever the
        // previous frame's work and waits added. A true result means that the loop should end.
        s_now += ms;
        return m_app.RunFrame();
    }
    // SDL_PushEvent returns 1 when the event was queued, 0 when a filter dropped it and a negative
    // value on error. A failed ASSERT leaves just this helper, and the calling test goes on.
    static void PushEvent(SDL_Event event) { ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError(); }
    static void InitEvents() { ASSERT_EQ(SDL_Init(SDL_INIT_EVENTS), 0) << SDL_GetError(); }

    qzApp& m_app = qzApp::Get();
    TestRenderDevice* m_device = nullptr;
};

// Covers three stages: the warm-up with no sleep, the pacing once enough fast frames have been
// counted, and the reset when vsync goes off. A 7 ms frame is well under the 16.67 ms step.
TEST_F(qzAppTest, VsyncOnAFastDisplayPacesAfterWarmUpAndStaysPaced) {
    m_device->SetVsync(true, false);
    constexpr uint32_t kFrame144Hz = 7;  // ms
    uint32_t firstPacedFrame = 0;
    // The loop ends at the first recorded sleep, and the bound of 300 keeps it finite if pacing
    // never starts. The step must stay at 1/60 s throughout, however short the measured frame is.
    for (uint32_t frame = 1; frame <= 300 && firstPacedFrame == 0; ++frame) {
        Frame(kFrame144Hz);
        ASSERT_EQ(m_app.m_frameStep, kStep60) << "frame " << frame;
        if (!s_sleeps.empty()) firstPacedFrame = frame;
    }
    // 3.0 s of 1/60 steps is 180 frames; the 61st fast frame after that sleeps.
    ASSERT_GE(firstPacedFrame, 241u);
    // 180 warm-up frames and 61 fast ones make 241. Adding 1/60 in floats can land just under 3.0
    // after 180 steps, which moves the first sleep one frame later.
    ASSERT_LE(firstPacedFrame, 242u);
    // The sleep fills the rest of the step: 16.67 ms less the 7 ms measured leaves 9.67 ms.
    EXPECT_NEAR(s_sleeps[0], kStep60 - 0.007f, 1e-6f);

    Frame(25);  // a slow frame does not sleep and does not end the pacing
    EXPECT_EQ(s_sleeps.size(), 1u);
    // If the slow frame had cleared the count, 61 more fast frames would be needed before this
    // sleep.
    Frame(kFrame144Hz);
    EXPECT_EQ(s_sleeps.size(), 2u) << "pacing stopped after a slow frame";
    EXPECT_TRUE(s_delays.empty()) << "the frame limiter ran with vsync on";

    // Pacing belongs to vsync mode, so the first frame without vsync drops the count and a later
    // switch back has to earn it again.
    m_device->SetVsync(false, false);
    Frame(kFrame144Hz);
    EXPECT_EQ(m_app.m_fastFrameCount, 0);
}

TEST_F(qzAppTest, SlowFrameBeforeSixtyFastOnesRestartsTheCount) {
    m_device->SetVsync(true, false);
    // Of the 200 frames, 180 go to the warm-up and about 20 are counted, so the count is above
    // zero but still short of the point where pacing begins.
    for (int frame = 0; frame < 200; ++frame) Frame(7);  // past the warm-up
    ASSERT_GT(m_app.m_fastFrameCount, 0);
    // 17 ms is just over the 16.67 ms step, which is enough to count as slow.
    Frame(17);
    EXPECT_EQ(m_app.m_fastFrameCount, 0);
    EXPECT_TRUE(s_sleeps.empty());
}

TEST_F(qzAppTest, FrameStepFollowsVsyncModeAndUpdateLock) {
    struct Case {
        bool vsync, variableVsync;
        float lock;
        uint32_t elapsedMs;
        float step;
    };
    // Only variable vsync without a lock lets the measured time through, clamped to the range from
    // 1/60 to 1/30 s. As 1/30 s is 33.33 ms, 33 ms passes unchanged and 34 ms is cut. The other
    // rows get 1/60 s whatever was measured.
    const Case cases[] = {
        {false, true, 0.0f, 0, kStep60},      // a frame measured at 0 ms
        {false, true, 0.0f, 100, kStep30},    // a hitch
        {false, true, 0.0f, 20, 0.02f},
        {false, true, 0.0f, 33, 0.033f},
        {false, true, 0.0f, 34, kStep30},
        {false, false, 0.0f, 100, kStep60},
        {true, false, 0.0f, 100, kStep60},
        {false, true, 0.5f, 100, kStep60},    // the lock fixes the step even with variable vsync
        {true, false, 2.0f, 5, kStep60},
    };
    for (const Case& c : cases) {
        m_device->SetVsync(c.vsync, c.variableVsync);
        m_app.m_updateLock = c.lock;
        // Restarts the measurement at the present time. Without it the previous case's wait would
        // count too: after the 8 ms wait of the 100 ms row, the 20 ms row would measure 28 ms.
        m_app.BeginRun();
        Frame(c.elapsedMs);
        EXPECT_FLOAT_EQ(m_app.m_frameStep, c.step) << "vsync " << c.vsync << ", variable " << c.variableVsync
                                                   << ", lock " << c.lock << ", " << c.elapsedMs << " ms";
    }
}

TEST_F(qzAppTest, LimiterWaitsOutTheFrameInWholeMilliseconds) {
    struct Case {
        bool vsync, variableVsync;
        float lock;
        uint32_t workMs;
        std::vector<uint32_t> delays;
    };
    // Static, because the callback converts to a plain function pointer and so cannot capture a
    // local.
    static uint32_t s_workMs;
    // The tick falls between the frame's two clock reads, so moving the clock here looks to the
    // limiter like time spent on work.
    m_app.m_callbacks.m_tick = [](float) { s_now += s_workMs; };
    // The frame length is 1/60 s divided by the lock, and the wait is that length less the work,
    // truncated. At half speed with 10 ms of work, 33.33 - 10 = 23.33 gives 23; at double speed,
    // 8.33 gives 8. Work longer than the frame leads to no delay call at all, not to a delay of 0.
    const Case cases[] = {
        {false, false, 0.0f, 0, {16}},   // 16.67 ms truncated
        {false, false, 0.0f, 10, {6}},
        {false, true, 0.0f, 0, {8}},     // 120 frames a second with variable vsync
        {false, false, 0.5f, 0, {33}},   // half speed: a frame of 1/30 s
        {false, false, 0.5f, 10, {23}},
        {false, false, 0.5f, 40, {}},
        {false, false, 2.0f, 0, {8}},
        {true, false, 0.5f, 0, {}},      // never with vsync on
    };
    for (const Case& c : cases) {
        m_device->SetVsync(c.vsync, c.variableVsync);
        m_app.m_updateLock = c.lock;
        s_workMs = c.workMs;
        // The list grows across frames, so it is emptied to leave just this case's wait.
        s_delays.clear();
        Frame(0);
        EXPECT_EQ(s_delays, c.delays) << "vsync " << c.vsync << ", variable " << c.variableVsync << ", lock "
                                      << c.lock << ", work " << c.workMs << " ms";
    }
}

TEST_F(qzAppTest, HalfSpeedLockStepsSixtiethsInFramesOfAThirtieth) {
    m_device->SetVsync(false, false);
    m_app.m_updateLock = 0.5f;
    // With 4 ms of work the limiter waits 29.33 ms truncated to 29, which makes a frame of exactly
    // 33 ms.
    m_app.m_callbacks.m_tick = [](float) { s_now += 4; };
    uint32_t start = s_now;
    for (int frame = 0; frame < 10; ++frame) {
        Frame(0);
        // The lock stretches the real time of a frame but not its step: 1/60 s of game time per
        // 1/30 s of real time is what makes half speed.
        EXPECT_EQ(m_app.m_frameStep, kStep60) << "frame " << frame;
        EXPECT_GE(s_now - start, 33u) << "frame " << frame << " was shorter than 1/30 s in whole ms";
        start = s_now;
    }
}

// Takes snapshots at four points of one frame: the first clock read, the tick, the restart hook
// and the limiter's clock read. A count that is already 1 at one point but 0 at an earlier one
// places the step between them.
TEST_F(qzAppTest, FrameRunsItsStepsInOrder) {
    m_device->SetVsync(false, false);
    qzSoundManager::Get().Init();
    new qzInput();
    // The same recorder sits in two slots, so an update through the inactive slot would show up as
    // a count of 2.
    m_app.m_recorders[1] = &s_recorder;
    m_app.m_recorderActive[1] = 1;
    m_app.m_recorders[2] = &s_recorder;  // present but inactive: not updated
    m_app.m_restartRequest = 1;
    // Needs the sound manager from above: pausing it runs one middleware update, which the counts
    // below include.
    m_app.SetPausedByWindow(true);
    ASSERT_TRUE(qzSoundManager::Get().IsPausedAll());

    // Static, so that the captureless callbacks can write to them. The snapshots start zeroed,
    // which the restart hook relies on to tell whether the tick has run.
    static std::vector<Calls> s_atTickReads;
    static Calls s_atTick, s_atRestart;
    static bool s_tickedBeforeRestart;
    static uint8_t s_windowPausedAtStart;
    s_onTickRead = [](uint32_t read) {
        if (read == 1) s_windowPausedAtStart = qzApp::Get().m_windowPaused;
        s_atTickReads.push_back(Snapshot());
    };
    m_app.m_callbacks.m_tick = [](float) { s_atTick = Snapshot(); };
    m_app.m_callbacks.m_restartRequest = []() {
        // The tick's snapshot holds an input count of 1 only once the tick has run in this frame.
        s_tickedBeforeRestart = s_atTick.input == 1;
        s_atRestart = Snapshot();
        return true;
    };
    // BeginRun already read the clock during SetUp, so the count restarts here to make the frame's
    // first read number 1.
    s_tickReads = 0;
    Frame(16);

    EXPECT_EQ(s_windowPausedAtStart, 0) << "the window pause was not lifted first";
    EXPECT_FALSE(qzSoundManager::Get().IsPausedAll());
    ASSERT_EQ(s_atTickReads.size(), 2u) << "the clock is read at the frame's start and by the limiter";
    const Calls& start = s_atTickReads[0];
    EXPECT_EQ(start.input + start.recorder + start.notification + start.console + start.render, 0u);
    EXPECT_EQ(start.eventSystem, 2u) << "pause and lift each run one middleware update";

    // Input, the recorder, notifications and sound are brought up to date before the tick, so the
    // game sees this frame's values. The third middleware update is the frame's own.
    EXPECT_EQ(s_atTick.input, 1u);
    EXPECT_EQ(s_atTick.recorder, 1u);
    EXPECT_EQ(s_atTick.notification, 1u);
    EXPECT_EQ(s_atTick.eventSystem, 3u);
    EXPECT_EQ(s_atTick.console + s_atTick.render + s_atTick.present + s_atTick.steam, 0u);

    EXPECT_TRUE(s_tickedBeforeRestart);
    // The restart hook runs between the tick and the console update, and its true result clears
    // the request.
    EXPECT_EQ(s_atRestart.console, 0u);
    EXPECT_EQ(m_app.m_restartRequest, 0);

    // The limiter reads the clock after presenting, so the wait covers drawing as well as game
    // work. Steam callbacks follow the wait.
    const Calls& limiter = s_atTickReads[1];
    EXPECT_EQ(limiter.console, 1u);
    EXPECT_EQ(limiter.render, 1u);
    EXPECT_EQ(limiter.present, 1u);
    EXPECT_EQ(limiter.steam, 0u) << "Steam callbacks ran before the limiter";
    EXPECT_EQ(Snapshot().steam, 1u);

    EXPECT_EQ(s_recorder.GetUpdateCount(), 1u);
    // The frame keeps a copy of the active flag, which lags by one frame when read from the next.
    // Switching the recorder off stops its updates at once, and the copy follows in the same
    // frame.
    EXPECT_EQ(m_app.m_recorderActiveLastFrame[1], 1);
    m_app.m_recorderActive[1] = 0;
    Frame(16);
    EXPECT_EQ(s_recorder.GetUpdateCount(), 1u);
    EXPECT_EQ(m_app.m_recorderActiveLastFrame[1], 0);
}

TEST_F(qzAppTest, RestartRequestStaysUntilTheHookAgrees) {
    static int s_calls = 0;
    // Agrees on the third call. Of the five frames that follow the request, three poll the hook,
    // and the last two do not because the request has been cleared.
    m_app.m_callbacks.m_restartRequest = []() { return ++s_calls == 3; };
    Frame(16);
    EXPECT_EQ(s_calls, 0) << "polled without a request";
    m_app.m_restartRequest = 1;
    for (int frame = 0; frame < 5; ++frame) Frame(16);
    EXPECT_EQ(s_calls, 3);
    EXPECT_EQ(m_app.m_restartRequest, 0);
}

TEST_F(qzAppTest, QuitEventStillFinishesItsFrame) {
    InitEvents();
    m_device->SetVsync(false, false);
    static int s_ticks = 0;
    m_app.m_callbacks.m_tick = [](float) { ++s_ticks; };
    EXPECT_FALSE(Frame(16));

    SDL_Event quit = {};
    quit.type = SDL_QUIT;
    PushEvent(quit);
    const Calls before = Snapshot();
    // Drops the first frame's wait, so that the single entry expected below belongs to the
    // quitting frame.
    s_delays.clear();
    // The event is handled inside this frame, which still ticks, draws, waits and runs Steam
    // callbacks before it returns true.
    EXPECT_TRUE(Frame(16)) << "the loop goes on after a quit event";
    EXPECT_TRUE(qzApp::IsQuitRequested());
    EXPECT_EQ(s_ticks, 2);
    EXPECT_EQ(Snapshot().render, before.render + 1);
    EXPECT_EQ(Snapshot().present, before.present + 1);
    EXPECT_EQ(Snapshot().console, before.console + 1);
    EXPECT_EQ(s_delays.size(), 1u);
    EXPECT_EQ(Snapshot().steam, before.steam + 1);
    SDL_Quit();
}

TEST_F(qzAppTest, RunReturnsAfterTheFrameOfAQuitRequest) {
    m_app.m_callbacks.m_tick = [](float) {
        // Drawing comes after the tick, so a count of 4 means the fifth frame is under way. That
        // frame draws the fifth image, and the sixth sees the request but still draws, which gives
        // 6.
        if (qzRenderDevice::Get()->GetRenderCount() == 4) qzApp::RequestQuit();  // during the fifth frame
    };
    m_app.Run();
    EXPECT_EQ(m_device->GetRenderCount(), 6u) << "the request is seen at the next frame's check, which still draws";
}

TEST_F(qzAppTest, RunStopsAtTheFrameLimit) {
    // Nothing asks to quit here, so the limit alone ends Run. Equal render and present counts show
    // that the last frame was completed.
    m_app.m_frameLimit = 120;
    m_app.Run();
    EXPECT_EQ(m_device->GetRenderCount(), 120u);
    EXPECT_EQ(m_device->GetPresentCount(), 120u);
}

TEST_F(qzAppTest, WindowModeKeys) {
    new qzInput();
    struct Step {
        int startMode;
        std::vector<int> keys;
        int mode;
    };
    // F11 switches 0 to 1 and brings both 1 and 2 back to 0. Either Alt key with Return switches 0
    // to 2 and 1 back to 0. Return or Alt alone changes nothing.
    const Step steps[] = {
        {0, {qzKeyboard::kKeyF11}, 1},
        {1, {qzKeyboard::kKeyF11}, 0},
        {2, {qzKeyboard::kKeyF11}, 0},
        {1, {qzKeyboard::kKeyLeftAlt, qzKeyboard::kKeyReturn}, 0},
        {0, {qzKeyboard::kKeyRightAlt, qzKeyboard::kKeyReturn}, 2},
        {2, {qzKeyboard::kKeyReturn}, 2},
        {0, {qzKeyboard::kKeyLeftAlt}, 0},
    };
    for (const Step& step : steps) {
        m_device->SetWindowMode(-1, step.startMode);
        qzKeyboard::Get()->Clear();
        // A frame with no keys down lies between the steps, so the keys set next are newly pressed
        // and not held over from the previous step.
        Frame(16);
        for (int key : step.keys) qzKeyboard::s_rawState[key] = 1.0f;
        Frame(16);
        EXPECT_EQ(m_device->GetWindowMode(), step.mode) << "from mode " << step.startMode << " with "
                                                        << step.keys.size() << " keys, first " << step.keys[0];
    }

    // Alt held from an earlier frame, Return pressed now; the keyboard is cleared afterwards.
    m_device->SetWindowMode(-1, 0);
    // Two frames pass with Alt down, so Alt is no longer a new press when Return arrives. The
    // shortcut must accept a held Alt.
    qzKeyboard::s_rawState[qzKeyboard::kKeyLeftAlt] = 1.0f;
    Frame(16);
    Frame(16);
    qzKeyboard::s_rawState[qzKeyboard::kKeyReturn] = 1.0f;
    Frame(16);
    EXPECT_EQ(m_device->GetWindowMode(), 2);
    // No release of Alt was sent, so both the raw state and the down time can be 0 only because
    // the mode change cleared them.
    EXPECT_EQ(qzKeyboard::s_rawState[qzKeyboard::kKeyLeftAlt], 0.0f);
    EXPECT_EQ(qzKeyboard::Get()->m_downTime[qzKeyboard::kKeyLeftAlt], 0.0f);
}

TEST_F(qzAppTest, KeyEventsReachTheKeyTableAndF11Toggles) {
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();  // the key map comes with video
    new qzInput();
    // The event is zeroed and only its type and scancode are filled in, so the key has to be found
    // by its scancode.
    SDL_Event key = {};
    key.type = SDL_KEYDOWN;
    key.key.keysym.scancode = SDL_SCANCODE_F11;
    PushEvent(key);
    Frame(16);
    // F11 stays down in the table after its toggle, whereas Alt with Return clears the keyboard.
    EXPECT_EQ(qzKeyboard::s_rawState[qzKeyboard::kKeyF11], 1.0f);
    EXPECT_EQ(m_device->GetWindowMode(), 1);

    key.type = SDL_KEYUP;
    PushEvent(key);
    key.type = SDL_KEYDOWN;
    key.key.keysym.scancode = SDL_SCANCODE_LGUI;  // keys 122 and 123 hold it: the first wins
    PushEvent(key);
    // One frame handles both queued events, in order. The release of F11 must not toggle the mode
    // a second time.
    Frame(16);
    EXPECT_EQ(qzKeyboard::s_rawState[qzKeyboard::kKeyF11], 0.0f);
    EXPECT_EQ(qzKeyboard::s_rawState[122], 1.0f);
    EXPECT_EQ(qzKeyboard::s_rawState[123], 0.0f);
    EXPECT_EQ(m_device->GetWindowMode(), 1);
    SDL_Quit();
}

// The first press arrives before an input manager exists and is dropped, so it cannot show up as a
// held button later. With a manager, the left button's state lasts until its own release.
TEST_F(qzAppTest, LeftMouseButtonIsKeptOnlyWithAnInputManager) {
    InitEvents();
    constexpr int kMouse = qzControllerDevicePC::kMouseButton;
    SDL_Event button = {};
    button.type = SDL_MOUSEBUTTONDOWN;
    button.button.button = SDL_BUTTON_LEFT;
    PushEvent(button);
    Frame(16);
    EXPECT_EQ(qzControllerDevicePC::s_rawButtons[0][kMouse], 0.0f);

    new qzInput();
    const qzController* pad = qzInput::Get()->GetController(0);
    PushEvent(button);
    Frame(16);
    EXPECT_EQ(pad->m_value[kMouse], 1.0f) << "the input update of the same frame reads the button";
    EXPECT_EQ(pad->m_fButtonDown[kMouse], 1.0f);
    // Releasing the right button must leave the left one down. The release events reuse the same
    // structure, with just the button changed.
    button.button.button = SDL_BUTTON_RIGHT;
    button.type = SDL_MOUSEBUTTONUP;
    PushEvent(button);
    Frame(16);
    EXPECT_EQ(pad->m_value[kMouse], 1.0f);
    button.button.button = SDL_BUTTON_LEFT;
    PushEvent(button);
    Frame(16);
    EXPECT_EQ(pad->m_value[kMouse], 0.0f);
    SDL_Quit();
}

// While the task is busy the frame calls m_tickSuspended in place of m_tick and leaves
// notifications and sound alone, but goes on drawing, so the screen stays alive during the job.
TEST_F(qzAppTest, BusyBackgroundTaskSuspendsTheWorldButStillDraws) {
    qzSoundManager::Get().Init();
    static int s_ticks = 0, s_suspendedTicks = 0, s_jobUpdates = 0;
    static bool s_jobDone = false;
    static Calls s_atJobUpdate;
    m_app.m_callbacks.m_tick = [](float) { ++s_ticks; };
    m_app.m_callbacks.m_tickSuspended = [](float) { ++s_suspendedTicks; };
    qzBackgroundTask& task = qzBackgroundTask::Get();
    task.m_startCallback = [](int32_t) { return 0; };
    // The return value tells the task whether the job has finished, so s_jobDone lets the test
    // choose the frame in which it ends.
    task.m_updateCallback = [](float) {
        ++s_jobUpdates;
        s_atJobUpdate = Snapshot();
        return s_jobDone;
    };
    ASSERT_EQ(task.SetState(7), 0);
    ASSERT_TRUE(qzSoundManager::Get().IsPausedAll());

    // Taken after SetState, so that whatever its sound pause did to the counters is not counted
    // against the frames below.
    const Calls before = Snapshot();
    Frame(16);
    Frame(16);
    EXPECT_EQ(s_suspendedTicks, 2);
    EXPECT_EQ(s_ticks, 0);
    EXPECT_EQ(s_jobUpdates, 2);
    EXPECT_EQ(Snapshot().notification, before.notification);
    EXPECT_EQ(Snapshot().eventSystem, before.eventSystem);
    EXPECT_EQ(Snapshot().render, before.render + 2);
    EXPECT_EQ(Snapshot().present, before.present + 2);

    // The task is updated early in the frame. When the job ends there, sound resumes and the
    // normal tick runs in that same frame, with no suspended frame in between.
    s_jobDone = true;
    Frame(16);
    EXPECT_EQ(task.m_busy, 0);
    EXPECT_FALSE(qzSoundManager::Get().IsPausedAll());
    EXPECT_EQ(s_ticks, 1) << "the world did not advance in the frame the job ended";
    EXPECT_EQ(s_atJobUpdate.notification, before.notification) << "the job was updated after the world";
}

TEST_F(qzAppTest, BusyTaskBelowStateTwoIsNotUpdatedAndAutoPauseSuspends) {
    static int s_jobUpdates = 0, s_suspendedTicks = 0;
    m_app.m_callbacks.m_tickSuspended = [](float) { ++s_suspendedTicks; };
    qzBackgroundTask& task = qzBackgroundTask::Get();
    // This would report the job as finished on its first call, so m_busy staying 1 is a second
    // sign that it was not called.
    task.m_updateCallback = [](float) { return ++s_jobUpdates > 0; };
    task.m_busy = 1;
    task.m_state = 1;
    Frame(16);
    EXPECT_EQ(s_jobUpdates, 0);
    EXPECT_EQ(task.m_busy, 1);

    task.m_busy = 0;
    m_app.m_autoPaused = 1;
    const uint32_t notifications = qzNotificationQueue::Get()->GetUpdateCount();
    Frame(16);
    // One suspended tick comes from the busy task and one from the auto-pause, which is enough to
    // suspend the world with the task idle.
    EXPECT_EQ(s_suspendedTicks, 2);
    EXPECT_EQ(qzNotificationQueue::Get()->GetUpdateCount(), notifications);
}

// m_soundPausedByWindow records whether the window pause was the one that stopped the sound.
// Lifting the pause resumes sound only when it is set, so a pause made elsewhere survives.
TEST_F(qzAppTest, WindowPauseResumesOnlySoundItPaused) {
    qzSoundManager& sound = qzSoundManager::Get();
    m_app.SetPausedByWindow(true);  // no sound yet: only the window pause
    EXPECT_EQ(m_app.m_windowPaused, 1);
    EXPECT_EQ(m_app.m_soundPausedByWindow, 0);
    // A running frame lifts the window pause by itself, without a call to
    // SetPausedByWindow(false).
    Frame(16);
    EXPECT_EQ(m_app.m_windowPaused, 0);

    sound.Init();
    new qzInput();
    // Stands for a key that was down when the window was paused. Its release might never be seen,
    // so lifting the pause clears the table.
    qzKeyboard::s_rawState[5] = 1.0f;
    m_app.SetPausedByWindow(true);
    EXPECT_TRUE(sound.IsPausedAll());
    EXPECT_EQ(m_app.m_soundPausedByWindow, 1);
    m_app.SetPausedByWindow(false);
    EXPECT_FALSE(sound.IsPausedAll());
    EXPECT_EQ(qzKeyboard::s_rawState[5], 0.0f) << "lifting the pause keeps stale keys";

    sound.SetPausedAll(true);  // paused by someone else
    m_app.SetPausedByWindow(true);
    EXPECT_EQ(m_app.m_soundPausedByWindow, 0);
    Frame(16);
    EXPECT_EQ(m_app.m_windowPaused, 0);
    EXPECT_TRUE(sound.IsPausedAll()) << "the window pause resumed sound it had not paused";
}

// Calls the filter directly, so its effects are visible at once and without a frame. SDL keeps an
// event in its queue when the filter returns 1, which holds here even when nothing is drawn.
TEST_F(qzAppTest, EventFilterRedrawsOnResizeAndTracksFocus) {
    SDL_Event event = {};
    event.type = SDL_WINDOWEVENT;
    event.window.event = SDL_WINDOWEVENT_RESIZED;
    event.window.data1 = 800;
    event.window.data2 = 480;
    EXPECT_EQ(qzApp::OnSdlEvent(nullptr, &event), 1);
    EXPECT_EQ(m_device->GetRenderCount(), 0u) << "drew through a device that is not initialised";

    m_device->SetInitialised(true);
    m_device->SetAcceptsResize(false);
    qzApp::OnSdlEvent(nullptr, &event);
    EXPECT_EQ(m_device->GetRenderCount(), 0u) << "drew while the device changes the window mode";

    // One resize event draws and presents twice.
    m_device->SetAcceptsResize(true);
    EXPECT_EQ(qzApp::OnSdlEvent(nullptr, &event), 1);
    EXPECT_EQ(m_device->GetRenderCount(), 2u);
    EXPECT_EQ(m_device->GetPresentCount(), 2u);

    qzApp::RequestQuit();
    qzApp::OnSdlEvent(nullptr, &event);
    EXPECT_EQ(m_device->GetRenderCount(), 2u) << "drew after a quit request";

    // The quit request is still set here, so focus must be tracked independently of the drawing
    // check.
    event.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    EXPECT_EQ(qzApp::OnSdlEvent(nullptr, &event), 1);
    EXPECT_EQ(m_app.m_hasFocus, 0);
    event.window.event = SDL_WINDOWEVENT_FOCUS_GAINED;
    qzApp::OnSdlEvent(nullptr, &event);
    EXPECT_EQ(m_app.m_hasFocus, 1);
}

TEST_F(qzAppTest, SteamOverlayDisablesEveryChannelAndRestoresChannelZerosState) {
    qzLogCapture::Start();
    m_app.InitSteam();
    // The warning does not end the set-up: the overlay callback is created even though Steam is
    // not running.
    EXPECT_EQ(qzLogCapture::Stop(), "WARNING: Steam client is not running or AppID can not be determined.\n");
    qzSteamCallbackBase* callback = m_app.m_overlayCallback;
    ASSERT_NE(callback, nullptr);
    EXPECT_EQ(callback->m_callbackId, 331);
    // The payload is the single `active` byte that is passed to Run below.
    EXPECT_EQ(callback->GetCallbackSizeBytes(), 1);

    uint8_t active = 1;
    callback->Run(&active);  // no input manager yet: ignored

    qzInput* input = new qzInput();
    callback->Run(&active);
    for (uint32_t channel = 0; channel < QZ_CONTROLLERS_MAX; ++channel) {
        EXPECT_EQ(input->GetController(channel)->m_inputEnabled, 0) << "channel " << channel;
    }
    active = 0;
    // The longer form of Run must lead to the same handler as the short one.
    callback->Run(&active, false, 0);
    for (uint32_t channel = 0; channel < QZ_CONTROLLERS_MAX; ++channel) {
        EXPECT_EQ(input->GetController(channel)->m_inputEnabled, 1) << "channel " << channel;
    }

    // Channel 0 is disabled and channel 15 enabled before the overlay opens. Closing it writes
    // channel 0's saved 0 to channel 15 as well, so channel 15 ends at 0 instead of its earlier 1.
    input->GetController(0)->m_inputEnabled = 0;
    m_app.OnOverlayActivated(true);
    m_app.OnOverlayActivated(false);
    EXPECT_EQ(input->GetController(15)->m_inputEnabled, 0) << "channel 0's byte is the one restored everywhere";
}

TEST(qzApp, SteamRunningLogsNoWarningAndRegistersOnce) {
    // Has to be set before InitSteam, which logs the warning when Steam is not running.
    setenv("QZ_STEAM_RUNNING", "1", 1);
    qzLogCapture::Start();
    qzApp::Get().InitSteam();
    qzApp::Get().InitSteam();
    EXPECT_EQ(qzLogCapture::Stop(), "");
    EXPECT_TRUE(SteamAPI_IsSteamRunning());
    EXPECT_NE(qzApp::Get().m_overlayCallback->m_callbackFlags & qzSteamCallbackBase::kFlagRegistered, 0);
}

// Brings the services up first and then records what still exists at three points of Shutdown: the
// game's hook, the "Force Exit" log line and the release of the pack. Together they fix the order
// of the teardown.
TEST(qzApp, ShutdownTearsDownInOrder) {
    setenv("QZ_STEAM_RUNNING", "1", 1);
    qzApp& app = qzApp::Get();
    app.InitSteam();
    qzConsole::Init();
    new qzInput();
    new qzRenderDevice();
    qzSoundManager::Get().Init();
    qzBackgroundTask::Get().PushJob(new qzBackgroundJob());

    static int s_pakReleases = 0;
    static bool s_steamUpAtPakRelease, s_deviceUpAtPakRelease;
    // Hands the path back as the handle, since the test needs no more than a non-null value.
    app.m_pakHooks.m_acquire = [](const char* path) -> void* { return const_cast<char*>(path); };
    app.m_pakHooks.m_release = [](void*) {
        ++s_pakReleases;
        s_steamUpAtPakRelease = SteamAPI_IsSteamRunning();
        s_deviceUpAtPakRelease = qzRenderDevice::Exists();
    };
    app.LoadGlobalPak();

    // Apart from quit, true means that the service is still up. Fonts and sound are judged by
    // teardown counters that are still 0.
    struct State {
        bool quit, console, input, jobs, fonts, sound, device;
    };
    static State s_atHook, s_atForceExit;
    // Static, so that the captureless hooks below can call it.
    static auto capture = []() {
        return State{qzApp::IsQuitRequested(),       qzConsole::IsInitialised(),
                     qzInput::Exists(),              !qzBackgroundTask::Get().m_jobs.IsEmpty(),
                     qzFont::GetDestroyAllCount() == 0, qzSoundManager::Get().GetReleaseCount() == 0,
                     qzRenderDevice::Exists()};
    };
    app.m_callbacks.m_shutdown = []() { s_atHook = capture(); };
    qzLogCapture::Start();
    // Installed after the capture has started, so it takes the log over and passes each message
    // on. The text "Force Exit" then serves as the signal to record the state in the middle of
    // Shutdown.
    qzSetLogHook([](const char* format, va_list args) {
        qzLogCapture::Append(format, args);
        const std::string& log = qzLogCapture::Text();
        // The length check must come first: with a shorter log the unsigned subtraction would
        // wrap, and compare would throw.
        if (log.size() >= 11 && log.compare(log.size() - 11, 11, "Force Exit\n") == 0) s_atForceExit = capture();
    });
    SDL_Init(SDL_INIT_EVENTS);
    app.Shutdown();
    const std::string log = qzLogCapture::Stop();

    EXPECT_EQ(log, "Shutdown\nThreads Shutdown\nForce Exit\n");
    EXPECT_TRUE(s_atHook.quit);
    EXPECT_TRUE(s_atHook.console && s_atHook.input && s_atHook.jobs && s_atHook.fonts && s_atHook.sound &&
                s_atHook.device)
        << "something was torn down before the game's shutdown hook";
    EXPECT_FALSE(s_atForceExit.console || s_atForceExit.input || s_atForceExit.jobs || s_atForceExit.fonts ||
                 s_atForceExit.sound)
        << "console " << s_atForceExit.console << ", input " << s_atForceExit.input << ", jobs "
        << s_atForceExit.jobs << ", fonts " << s_atForceExit.fonts << ", sound " << s_atForceExit.sound;
    // From here the order is the render device, the global pack and then Steam, as the values
    // recorded at the pack's release show.
    EXPECT_TRUE(s_atForceExit.device) << "the render device went before \"Force Exit\"";
    EXPECT_EQ(s_pakReleases, 1);
    EXPECT_FALSE(s_deviceUpAtPakRelease);
    EXPECT_TRUE(s_steamUpAtPakRelease);
    EXPECT_FALSE(SteamAPI_IsSteamRunning());
    EXPECT_EQ(SDL_WasInit(0), 0u);
    EXPECT_EQ(app.m_globalPak, nullptr);
    EXPECT_EQ(qzFont::GetDestroyAllCount(), 1u);
}

// Outlives the application, whose destructor releases the pack still held.
std::vector<std::string> s_events;

TEST(qzApp, GlobalPakSwapReleasesThePreviousReference) {
    qzApp& app = qzApp::Get();
    app.LoadGlobalPak();  // without the asset manager's hooks the reference stays empty
    EXPECT_EQ(app.m_globalPak, nullptr);

    static int s_handles = 0;
    app.m_pakHooks.m_acquire = [](const char* path) -> void* {
        s_events.push_back(std::string("acquire ") + path);
        // Numbers the handles from 1, so the event text shows which reference was released.
        return reinterpret_cast<void*>(static_cast<uintptr_t>(++s_handles));
    };
    app.m_pakHooks.m_release = [](void* handle) {
        s_events.push_back("release " + std::to_string(reinterpret_cast<uintptr_t>(handle)));
    };
    app.LoadGlobalPak();
    app.LoadGlobalPak();
    // The new reference is taken before the old one is released, so reloading the same pack leaves
    // no moment without a holder.
    EXPECT_EQ(s_events, (std::vector<std::string>{"acquire global.pak", "acquire global.pak", "release 1"}));
    EXPECT_EQ(app.m_globalPak, reinterpret_cast<void*>(2));
}

TEST(qzApp, LockUpdateSwitchLocksAndRunSeedsTheRandomGeneratorWithItsStartTick) {
    char program[] = "amberlattice";
    char lockUpdate[] = "-lockupdate";
    char* args[] = {program, lockUpdate};
    // Comes before the first Get(), because the lock is already expected in the object that call
    // returns.
    qzCommandLine::Set(2, args);
    qzApp& app = qzApp::Get();
    EXPECT_EQ(app.m_updateLock, 1.0f);

    app.m_clock = qzAppClock{FakeTicks, FakeDelay, FakeSleep};
    s_now = 4321;
    app.BeginRun();
    EXPECT_EQ(app.m_startTick, 4321u);
    // Equal seeds give equal first numbers, so a match shows that BeginRun seeded the shared
    // generator with the start tick.
    qzRandom expected(4321);
    EXPECT_EQ(g_random.Next(), expected.Next());
}

TEST(qzApp, ClampedStepAndEarlyInitHook) {
    qzApp& app = qzApp::Get();
    const float cases[][2] = {{0.0f, kStep60}, {0.01f, kStep60}, {0.02f, 0.02f}, {0.1f, kStep30}};
    for (const auto& c : cases) {
        // The clamp works on the stored step alone, so no clock or frame is needed: 0.01 is raised
        // to 1/60 and 0.1 is cut to 1/30.
        app.m_frameStep = c[0];
        EXPECT_FLOAT_EQ(app.GetClampedDt(), c[1]) << "step " << c[0];
    }
    app.CallEarlyInit();  // no hook: nothing happens
    static int s_calls = 0;
    app.m_callbacks.m_earlyInit = []() { ++s_calls; };
    app.CallEarlyInit();
    EXPECT_EQ(s_calls, 1);
}

TEST(qzApp, StatusTextKeepsTheLatestState) {
    EXPECT_STREQ(qzApp::GetStatusText(), "");
    qzApp::SetStatusText("TQ: Splash");
    qzApp::SetStatusText("TQ: Title");
    EXPECT_STREQ(qzApp::GetStatusText(), "TQ: Title");
    // The limit of 2048 must leave room for the terminating zero, so 2047 characters is the
    // longest text accepted.
    const std::string longest(2047, 'x');
    qzApp::SetStatusText(longest.c_str());
    EXPECT_EQ(std::string(qzApp::GetStatusText()), longest);
}

TEST(qzAppDeathTest, StatusTextOf2048CharactersFails) {
    const std::string tooLong(2048, 'x');
    // The statement runs in a child process, so its end does not stop the tests. The parentheses
    // are escaped because the expected text is a regular expression.
    EXPECT_DEATH(qzApp::SetStatusText(tooLong.c_str()), "strlen\\( dump \\) < 2048");
}

TEST(qzAppDeathTest, FrameWithoutARenderDeviceFails) {
    qzApp& app = qzApp::Get();
    app.m_clock = qzAppClock{FakeTicks, FakeDelay, FakeSleep};
    app.BeginRun();
    // BeginRun gets by without a render device; the frame is the first to need one.
    EXPECT_DEATH(app.RunFrame(), "s_singleton");
}
}  // namespace
