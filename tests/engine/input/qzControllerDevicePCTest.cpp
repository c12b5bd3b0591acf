/*
 * Checks how SDL pads, the mouse and a lighting library become per-channel values, without needing
 * any hardware. Pad tests attach virtual controllers, set their buttons and axes, and call Update,
 * which carries that state into the device's arrays and on to the controllers. The fixture starts
 * SDL before each test and quits it afterwards, so pads of one test do not reach the next.
 * Lighting tests pass StartLighting a lookup function whose entry points append to s_lightCalls.
 * That list, s_initResult and the started library last as long as the process, which is why those
 * tests ask for a process of their own.
 */
#include "qzControllerDevicePC.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "fixture/qzInputWriter.h"
#include "qzCommandLine.h"
#include "qzInput.h"
#include "qzKeyboard.h"
#include "support/qzLogCapture.h"
#include "support/qzTempFolder.h"
#include "support/qzOwnProcess.h"

namespace qz_controller_device_pc_test {

namespace {
constexpr float kStep = 1.0f / 60.0f;
// Buttons and axes of SDL's virtual game controller, in SDL's button and axis order.
constexpr int kVirtualA = 0;
constexpr int kVirtualLeftX = 0;
constexpr int kVirtualLeftY = 1;
constexpr int kPadBottom = 5;  // pad button of SDL's A

// SDL's virtual game controllers stand in for pads that are plugged in and pulled out.
class VirtualPads : public ::testing::Test {
protected:
    // A fatal failure in SetUp makes the test framework skip the test body, so no test runs
    // without SDL.
    void SetUp() override { ASSERT_EQ(SDL_Init(SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError(); }
    void TearDown() override { SDL_Quit(); }

    static int Plug() {
        // The numbers are 6 axes, 15 buttons and 1 hat. The result is a device index, or negative
        // on failure.
        const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 6, 15, 1);
        EXPECT_GE(index, 0) << SDL_GetError();
        return index;
    }
    static SDL_Joystick* Stick(int index) {
        // SDL's virtual setters need an opened joystick. The lookup by instance id finds one that
        // is already open, for instance by the device under test; otherwise it is opened here and
        // stays open until SDL quits.
        SDL_Joystick* joystick = SDL_JoystickFromInstanceID(SDL_JoystickGetDeviceInstanceID(index));
        return joystick ? joystick : SDL_JoystickOpen(index);
    }
};

// Entry points of a lighting library that records what it is asked to show.
struct LightCall {
    std::string device;
    int type;
    // The first 32-bit word of the effect's parameter block, the only part of it that is kept.
    uint32_t firstColour;
};
std::vector<LightCall> s_lightCalls;
// What the fake Init returns: 0 lets the library start, 1 makes the start fail. It has to be set
// before StartLighting is called.
int s_initResult = 0;

// Entry points carry no device argument, so each device gets its own instance of this function,
// and the template argument picks the name to record.
template <int Device>
int RecordEffect(int type, const void* param, void*) {
    static const char* const kNames[] = {"keyboard", "mousepad", "mouse", "headset", "keypad"};
    s_lightCalls.push_back({kNames[Device], type, *static_cast<const uint32_t*>(param)});
    return 0;
}
int FakeInit() { return s_initResult; }
int FakeOther(int, const void*, void*) { return 0; }

void* FakeLookup(void*, const char* name) {
    const std::string entry = name;
    if (entry == "Init") return reinterpret_cast<void*>(FakeInit);
    if (entry == "CreateKeyboardEffect") return reinterpret_cast<void*>(RecordEffect<0>);
    if (entry == "CreateMousepadEffect") return reinterpret_cast<void*>(RecordEffect<1>);
    if (entry == "CreateMouseEffect") return reinterpret_cast<void*>(RecordEffect<2>);
    if (entry == "CreateHeadsetEffect") return reinterpret_cast<void*>(RecordEffect<3>);
    if (entry == "CreateKeypadEffect") return reinterpret_cast<void*>(RecordEffect<4>);
    // Every other name resolves to a stub that reports success, so no lookup comes back null.
    return reinterpret_cast<void*>(FakeOther);
}

void SetSwitches(std::vector<std::string> switches) {
    // The command line is given pointers into these, so they are static and outlive the call. The
    // pointers are collected only after all strings are in place, because growing the vector could
    // move them.
    static std::vector<std::string> s_storage;
    static std::vector<char*> s_argv;
    // The first entry takes the place of the program name; an empty list leaves it alone and so
    // clears earlier switches.
    s_storage = {"qz_tests"};
    s_storage.insert(s_storage.end(), switches.begin(), switches.end());
    s_argv.clear();
    for (std::string& arg : s_storage) s_argv.push_back(arg.data());
    qzCommandLine::Set(static_cast<int32_t>(s_argv.size()), s_argv.data());
}
}  // namespace

TEST(qzControllerDevicePC, PadFamiliesByName) {
    // A leading X is not enough for the Xbox family: "XInput Controller" stays Other, while "xbox"
    // in lower case and "X360" both match. An empty name is Other too.
    const std::pair<const char*, int32_t> cases[] = {
        {"Wireless PS4 Controller", qzControllerDevicePC::kFamily_PlayStation},
        {"Sony DUALSHOCK 3", qzControllerDevicePC::kFamily_PlayStation},
        {"XInput Controller", qzControllerDevicePC::kFamily_Other},
        {"xbox 360 pad", qzControllerDevicePC::kFamily_Xbox},
        {"X360 Controller", qzControllerDevicePC::kFamily_Xbox},
        {"Generic Pad", qzControllerDevicePC::kFamily_Other},
        {"", qzControllerDevicePC::kFamily_Other},
    };
    for (const auto& [name, family] : cases) EXPECT_EQ(qzControllerDevicePC::ClassifyName(name), family) << name;
}

TEST(qzControllerDevicePC, ButtonGlyphs) {
    EXPECT_EQ(qzControllerDevicePC::MapButton(0), 12);
    EXPECT_EQ(qzControllerDevicePC::MapButton(5), 1);
    EXPECT_EQ(qzControllerDevicePC::MapButton(15), 5);
    // Codes just outside 0 to 15 give 0 on both sides.
    EXPECT_EQ(qzControllerDevicePC::MapButton(16), 0);
    EXPECT_EQ(qzControllerDevicePC::MapButton(-1), 0);
}

TEST_F(VirtualPads, PluggingAndUnpluggingUpdatesConnectedAndConnectedBefore) {
    qzInput input;
    qzControllerDevicePC* device = input.GetDevice();
    EXPECT_EQ(input.FindMostRecentChannel(), -1) << "no devices and no key yet";
    // With no most recent channel there is nothing to have lost, so the answer is true and not
    // false.
    EXPECT_TRUE(input.IsMostRecentDeviceConnected());
    input.Update(kStep);
    EXPECT_EQ(device->m_connected[0], 0);

    const int index = Plug();
    input.Update(kStep);
    EXPECT_EQ(device->m_connected[0], 1);
    // m_connectedBefore is the state of the previous update. Connected 1 with before 0 marks the
    // update in which a pad arrived, and the reverse, further down, the one in which it left.
    EXPECT_EQ(device->m_connectedBefore[0], 0);
    EXPECT_STREQ(device->GetName(0), "Virtual Controller");
    EXPECT_EQ(input.FindDisconnectedChannel(), -1);

    // The virtual pad's new state is seen only at the next Update.
    SDL_JoystickSetVirtualButton(Stick(index), kVirtualA, 1);
    input.Update(kStep);
    EXPECT_EQ(device->m_buttonValues[0][kPadBottom], 1.0f);
    EXPECT_EQ(device->m_idleTime[0], 0.0f);
    EXPECT_EQ(input.FindMostRecentChannel(), 0);
    EXPECT_EQ(input.GetController(0)->m_fButtonDownTime[kPadBottom], 0.0f);
    input.Update(kStep);
    // Sampled here so that the later check measures growth alone and does not depend on the value
    // itself.
    const float idleBefore = device->m_idleTime[0];

    ASSERT_EQ(SDL_JoystickDetachVirtual(index), 0) << SDL_GetError();
    input.Update(kStep);
    EXPECT_EQ(device->m_connected[0], 0);
    EXPECT_EQ(device->m_connectedBefore[0], 1);
    EXPECT_EQ(device->m_buttonValues[0][kPadBottom], 0.0f) << "an unplugged pad's values are zero";
    // The loss is reported for a single update; the next one copies the unplugged state into
    // m_connectedBefore and the channel is no longer found.
    EXPECT_EQ(input.FindDisconnectedChannel(), 0);
    EXPECT_FALSE(input.IsMostRecentDeviceConnected());
    EXPECT_FLOAT_EQ(device->m_idleTime[0], idleBefore + kStep) << "idle time grows on from where it was";
    input.Update(kStep);
    EXPECT_EQ(device->m_connectedBefore[0], 0);
    EXPECT_EQ(input.FindDisconnectedChannel(), -1);

    // The pause menu's threshold: half a second without a pad.
    for (int frame = 0; frame < 30; ++frame) input.Update(kStep);
    EXPECT_GT(input.GetController(0)->m_disconnectedTime, 0.5f);
}

TEST_F(VirtualPads, StickDirectionsPastTheThreshold) {
    qzInput input;
    const int index = Plug();
    input.Update(kStep);
    struct Case {
        Sint16 x, y;  // SDL axes: y grows downwards
        std::vector<int> buttons;
    };
    // 22800 is 0.6 past the dead zone; 20800 just short of 0.52.
    const Case cases[] = {{0, -22800, {17}}, {0, 22800, {18}}, {20800, 0, {}}, {-22800, 0, {19}}, {22800, 22800, {18, 20}}};
    for (const Case& c : cases) {
        SDL_JoystickSetVirtualAxis(Stick(index), kVirtualLeftX, c.x);
        SDL_JoystickSetVirtualAxis(Stick(index), kVirtualLeftY, c.y);
        input.Update(kStep);
        std::vector<int> set;
        // The scan is wider than the four left stick directions, so a stray button from 16 to 25
        // would fail the comparison.
        for (int b = 16; b < 26; ++b) {
            if (input.GetDevice()->m_buttonValues[0][b] != 0.0f) set.push_back(b);
        }
        EXPECT_EQ(set, c.buttons) << "stick " << c.x << ", " << c.y;
    }
}

TEST_F(VirtualPads, MergedChannelsTakeTheLargestValueAndTheAverageStick) {
    qzInput input;
    const int first = Plug();
    const int second = Plug();
    // After this, player 3 reads the same controller object as channel 0, and that controller
    // merges the pads.
    input.AssignAllPlayersToRecent();
    qzController* merged = input.GetPlayerController(3);
    ASSERT_EQ(merged, input.GetController(0));
    SDL_JoystickSetVirtualButton(Stick(first), kVirtualA, 1);
    SDL_JoystickSetVirtualButton(Stick(second), kVirtualA, 1);
    SDL_JoystickSetVirtualAxis(Stick(first), kVirtualLeftX, 32767);
    SDL_JoystickSetVirtualAxis(Stick(second), kVirtualLeftX, 32767);
    input.Update(kStep);
    // Two pads at 1.0 give 1.0 and not 2.0, so values are not added up. On the tie the later
    // channel is named as the source.
    EXPECT_EQ(merged->m_value[kPadBottom], 1.0f);
    EXPECT_EQ(merged->m_lastSourceChannel, 1) << "the higher-numbered pad";
    EXPECT_FLOAT_EQ(merged->m_leftStick.x, 1.0f);
    SDL_JoystickSetVirtualAxis(Stick(second), kVirtualLeftX, 0);
    input.Update(kStep);
    // The first stick is still fully right and the second is centred: (1.0 + 0.0) / 2 = 0.5.
    EXPECT_FLOAT_EQ(merged->m_leftStick.x, 0.5f);
}

TEST_F(VirtualPads, ChannelFifteenIgnoresThePadOnIt) {
    qzInput input;
    for (int i = 0; i < 16; ++i) Plug();
    // Channel 14 gets the same input as 15, to show that only the last channel is special and not
    // high channels in general.
    for (int channel : {14, 15}) {
        SDL_JoystickSetVirtualButton(Stick(channel), kVirtualA, 1);
        SDL_JoystickSetVirtualAxis(Stick(channel), kVirtualLeftX, 32767);
    }
    input.Update(kStep);
    const qzController* fourteen = input.GetController(14);
    const qzController* fifteen = input.GetController(15);
    EXPECT_EQ(fourteen->m_value[kPadBottom], 1.0f) << "a pad that high up is read";
    EXPECT_FLOAT_EQ(fourteen->m_leftStick.x, 1.0f);
    EXPECT_EQ(fifteen->m_value[kPadBottom], 0.0f);
    EXPECT_EQ(fifteen->m_leftStick.x, 0.0f);
    EXPECT_EQ(input.GetDevice()->m_buttonValues[15][kPadBottom], 0.0f) << "the device's values are cleared";
}

TEST_F(VirtualPads, JoysticksPastTheTableAreIgnoredWithALogLine) {
    for (int i = 0; i < 18; ++i) Plug();
    // The capture takes in the constructor as well as both updates, so the line is found whichever
    // of them writes it.
    qzLogCapture::Start();
    qzControllerDevicePC device;
    device.Update(kStep);
    device.Update(kStep);
    const std::string log = qzLogCapture::Stop();
    EXPECT_NE(log.find("18 joysticks; only the first 16 are read"), std::string::npos) << log;
    // The second search starts one character past the first hit, so a repeat of the line from the
    // second update would be found.
    EXPECT_EQ(log.find("joysticks", log.find("joysticks") + 1), std::string::npos) << "logged once";
    for (int channel = 0; channel < qzControllerDevicePC::kChannels; ++channel) {
        EXPECT_EQ(device.m_connected[channel], 1) << "channel " << channel;
    }
}

TEST(qzControllerDevicePC, MouseOffTheViewportHasNoPointerButKeepsItsButton) {
    // The arguments are the mouse position, then the viewport's left, top, width and height. (150
    // - 100) / 100 is halfway across, which maps to 0.
    EXPECT_EQ(qzControllerDevicePC::MouseToPointer(150, 60, 100, 10, 100, 100), qzVec3(0.0f, 0.0f, -1.0f));
    // A quarter across gives -0.5. Three quarters down also gives -0.5, because the pointer's y
    // grows upwards while the mouse's grows downwards.
    EXPECT_EQ(qzControllerDevicePC::MouseToPointer(125, 85, 100, 10, 100, 100), qzVec3(-0.5f, -0.5f, -1.0f));
    const qzVec3 none(-2.0f, -2.0f, -2.0f);
    EXPECT_EQ(qzControllerDevicePC::MouseToPointer(100, 60, 100, 10, 100, 100), none) << "on the left edge";
    // 199 is left + width - 1, so the outermost columns on both sides count as outside.
    EXPECT_EQ(qzControllerDevicePC::MouseToPointer(199, 60, 100, 10, 100, 100), none) << "on the last column";
    EXPECT_EQ(qzControllerDevicePC::MouseToPointer(150, 5, 100, 10, 100, 100), none) << "on the letterbox bar";

    // SDL reports the mouse at (0, 0) here: left of a letterboxed picture.
    qzInput::s_hooks.m_getViewport = [](float* left, float* top, float* width, float* height) {
        *left = 80.0f;
        *top = 0.0f;
        *width = 640.0f;
        *height = 480.0f;
        return true;
    };
    qzInput input;
    // The raw value has to be in place before Update, which carries it to the controller.
    qzControllerDevicePC::s_rawButtons[0][qzControllerDevicePC::kMouseButton] = 1.0f;
    input.Update(kStep);
    const qzController* pad = input.GetController(0);
    EXPECT_EQ(pad->m_pointers[0][0], none);
    EXPECT_EQ(pad->m_value[qzControllerDevicePC::kMouseButton], 1.0f);
    EXPECT_EQ(pad->m_inputKind, qzController::kInputKindKeyboard) << "pointer buttons never change the input kind";
    // The hooks are shared by all input managers in the process, so the viewport must not stay set
    // for later tests.
    qzInput::s_hooks.m_getViewport = nullptr;
}

TEST(qzControllerDevicePC, MappingLinesSkippedFailedAndUpdated) {
    const std::string guid = "03000000de2c00000001000000000000";
    const std::string mapping = guid + ",Demo Pad,a:b0,b:b1,";
    // SDL reads this variable when its game controller part starts, so it is set before SDL_Init.
    setenv("SDL_GAMECONTROLLERCONFIG", (guid + ",From Environment,a:b1,").c_str(), 1);
    qzTempFolder folder;
    // The first line is accepted silently, the second cannot be parsed, and the third names the
    // pad already mapped by the environment and is skipped. The blank line takes no number, so the
    // last one is reported as binding 4; it repeats the first line's id and updates it.
    const std::vector<std::string> lines = {"05000000de2c00000002000000000000,Second Pad,a:b0,", "not a mapping",
                                            mapping, "", "05000000de2c00000002000000000000,Second Pad,a:b2,"};
    folder.Write("control_bindings.cmap", fixture::WriteControllerBindings(lines, "\r\n"));
    ASSERT_EQ(SDL_Init(SDL_INIT_GAMECONTROLLER), 0);
    qzLogCapture::Start();
    { qzControllerDevicePC device; }
    const std::string log = qzLogCapture::Stop();
    EXPECT_EQ(log,
              "Warning: Binding 2 Failed\n"
              "Warning: Binding 3 Skipped\n"
              "Warning: Binding 4 Updated: 05000000de2c00000002000000000000,Second Pad,a:b2,\n")
        << "CR LF line ends give one line each and no empty ones";
    SDL_Quit();
    unsetenv("SDL_GAMECONTROLLERCONFIG");
}

TEST(qzControllerDevicePC, LightingSendsEachDeviceItsEffectOnce) {
    QZ_OWN_PROCESS();  // the lighting library starts once per process
    qzControllerDevicePC device;
    EXPECT_FALSE(device.IsLightingAvailable()) << "no library next to the test binary";
    device.StartLighting(FakeLookup, nullptr);
    ASSERT_TRUE(device.IsLightingAvailable());
    device.ApplyLightColour(0x00FF8040);
    // Each device has its own effect type and is sent in this order; the loop below compares by
    // position.
    const std::vector<std::pair<std::string, int>> expected = {
        {"keyboard", 2}, {"mousepad", 2}, {"mouse", 3}, {"headset", 1}, {"keypad", 2}};
    ASSERT_EQ(s_lightCalls.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(s_lightCalls[i].device, expected[i].first);
        EXPECT_EQ(s_lightCalls[i].type, expected[i].second) << s_lightCalls[i].device;
        EXPECT_EQ(s_lightCalls[i].firstColour, 0x00FF8040u);
    }
    EXPECT_EQ(device.m_lightColour[0], 0x00FF8040u);
    device.ApplyLightColour(0x00FF8040);
    EXPECT_EQ(s_lightCalls.size(), 5u) << "the same colour is not sent again";
    // Changing the remembered colour makes the next call differ from it, so all five devices are
    // sent to again: 5 + 5 = 10.
    device.SetLastSentColour(0);
    device.ApplyLightColour(0x00FF8040);
    EXPECT_EQ(s_lightCalls.size(), 10u);

    // A later device finds the library started; under "nochroma" it does not look at all.
    SetSwitches({"-nochroma"});
    EXPECT_FALSE(qzControllerDevicePC().IsLightingAvailable());
    SetSwitches({});
    // This device never had StartLighting called on it, so its answer comes from the state shared
    // across the process.
    EXPECT_TRUE(qzControllerDevicePC().IsLightingAvailable());
}

TEST(qzControllerDevicePC, LightingWhoseStartFailsRecordsColoursButSendsNothing) {
    QZ_OWN_PROCESS();  // the lighting library starts once per process
    s_initResult = 1;
    qzControllerDevicePC device;
    device.StartLighting(FakeLookup, nullptr);
    // Availability does not depend on Init succeeding, so callers still see true here.
    EXPECT_TRUE(device.IsLightingAvailable());
    device.ApplyLightColour(0x123456);
    EXPECT_TRUE(s_lightCalls.empty());
    // The colour is remembered although no effect went out.
    EXPECT_EQ(device.GetLastSentColour(), 0x123456u);
}

TEST(qzControllerDevicePC, ControllersLightOnlyWithTheKeyboardOrMerging) {
    QZ_OWN_PROCESS();  // the lighting library starts once per process
    qzInput input;
    input.GetDevice()->StartLighting(FakeLookup, nullptr);
    qzController* pad = input.GetController(3);
    // Without a keyboard, channel 3 has no claim to the lights and its colour is dropped.
    pad->m_keyboard = nullptr;
    pad->SetChromaEffect(0xFF);
    EXPECT_TRUE(s_lightCalls.empty());
    input.GetController(15)->SetChromaEffect(0xFF);
    EXPECT_EQ(s_lightCalls.size(), 5u);
    // The colour set through channel 15 is read back through channel 0, so the controllers share
    // one value.
    EXPECT_EQ(input.GetController(0)->GetChromaEffect(), 0xFFu);
    // Without this reset the same colour would not be sent a second time.
    input.GetController(15)->ResetChromaCache();
    input.GetController(15)->SetChromaEffect(0xFF);
    EXPECT_EQ(s_lightCalls.size(), 10u);
}

}  // namespace qz_controller_device_pc_test
