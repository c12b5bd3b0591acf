// The stand-in pad: a recording pressed as a pad's buttons on a channel of the PC device, read by what reads the
// device (the co-op join pages' most recent channel and held time, a lost pad).
#include "qzStandInPad.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "fixture/qzInputWriter.h"
#include "fixture/qzRouteWriter.h"
#include "qzController.h"
#include "qzControllerActRecorder.h"
#include "qzInput.h"
#include "qzInputMap.h"

namespace qz_stand_in_pad_test {

namespace {
constexpr float kStep = 1.0f / 60.0f;
constexpr int kButtonA = 5, kFlyFirst = 8, kFlySecond = 11;

fixture::Bytes Recording(const std::string& script) {
    std::vector<fixture::RecordingRecordRecipe> records;
    std::string error;
    EXPECT_TRUE(fixture::ConvertRouteScript(script, fixture::DefaultInputMapRecipe(), &records, &error)) << error;
    return fixture::WriteRecording(records);
}

// An input manager whose controllers read the default map of the kit.
class StandInPadTest : public ::testing::Test {
protected:
    StandInPadTest() : m_image(fixture::WriteInputMap(fixture::DefaultInputMapRecipe())) {
        m_map = qzInputMap::FixUp(m_image.data(), m_image.size(), "test map");
        for (uint32_t channel = 0; channel < QZ_CONTROLLERS_MAX; ++channel) m_input.GetController(channel)->BindActions(m_map);
    }
    void Frames(int count) {
        for (int i = 0; i < count; ++i) m_input.Update(kStep);
    }
    const qzControllerDevicePC& Device() const { return *m_input.GetDevice(); }

    fixture::Bytes m_image;
    qzInputMap* m_map = nullptr;
    qzInput m_input;
};
}  // namespace

// The join pages scan for the most recent channel but the first player's and join it once its longest-held
// button has been down long enough: a recording held on the stand-in is that pad, and its controller reads it
// through its map as it reads any pad.
TEST_F(StandInPadTest, ARecordingHeldOnItIsAPadTheJoinPageFinds) {
    const int32_t firstPlayers[] = {0};
    EXPECT_EQ(m_input.FindMostRecentChannelExcept(1, firstPlayers), -1) << "no pad before it";
    qzStandInPad pad(1);
    ASSERT_TRUE(pad.IsPlugged());
    EXPECT_TRUE(Device().HasController(1));
    EXPECT_STREQ(Device().GetName(1), qzControllerDevicePC::kStandInName);
    const fixture::Bytes recording = Recording("wait 2, hold buttonA 90");
    ASSERT_TRUE(pad.Play(recording.data(), recording.size()));
    qzController* second = m_input.GetController(1);
    Frames(2);
    EXPECT_EQ(Device().m_connected[1], 1);
    EXPECT_GT(Device().m_idleTime[1], 0.0f) << "nothing pressed yet";
    EXPECT_EQ(m_input.GetLongestHeldTime(1), 0.0f);
    Frames(1);
    EXPECT_EQ(Device().m_buttonValues[1][kButtonA], 1.0f);
    EXPECT_EQ(second->GetActionValueByName("buttonA"), 1.0f);
    EXPECT_EQ(second->GetActionValueByName("selectMenu"), 1.0f) << "the button, not the action: its other action too";
    EXPECT_EQ(m_input.GetController(0)->GetActionValueByName("buttonA"), 0.0f) << "only its own channel";
    Frames(60);
    EXPECT_EQ(Device().m_idleTime[1], 0.0f);
    EXPECT_EQ(m_input.FindMostRecentChannelExcept(1, firstPlayers), 1);
    EXPECT_NEAR(m_input.GetLongestHeldTime(1), 60.0f * kStep, 1e-4f);
    EXPECT_FALSE(pad.IsFinished());
    Frames(31);
    EXPECT_TRUE(pad.IsFinished());
    EXPECT_EQ(Device().m_buttonValues[1][kButtonA], 0.0f) << "let go at the recording's end";
    EXPECT_EQ(m_input.GetLongestHeldTime(1), 0.0f);
    EXPECT_TRUE(Device().HasController(1)) << "still plugged in, idle";
    EXPECT_EQ(m_input.FindDisconnectedChannel(), -1);
}

// A chord is pressed whole; an action no pad button is bound to presses nothing and is counted.
TEST_F(StandInPadTest, ChordsPressEveryButtonAndKeyboardOnlyActionsNothing) {
    qzStandInPad pad(2);
    const fixture::Bytes recording = Recording("hold fly 3, hold reloadEnv 2");
    ASSERT_TRUE(pad.Play(recording.data(), recording.size()));
    Frames(1);
    EXPECT_EQ(Device().m_buttonValues[2][kFlyFirst], 1.0f);
    EXPECT_EQ(Device().m_buttonValues[2][kFlySecond], 1.0f);
    EXPECT_EQ(m_input.GetController(2)->GetActionValueByName("fly"), 1.0f);
    EXPECT_EQ(pad.GetUnboundCount(), 0u);
    Frames(3);
    for (int button = 0; button < qzControllerDevicePC::kButtons; ++button) {
        EXPECT_EQ(Device().m_buttonValues[2][button], 0.0f) << "button " << button;
    }
    EXPECT_GT(pad.GetUnboundCount(), 0u);
}

// Unplugged, the channel is as if no pad had been there: no lost pad for the pause menu, no idle time for the
// join pages and battles to find, and the controller keeps the recorder it had.
TEST_F(StandInPadTest, UnpluggedItLeavesNoTraceOfAPad) {
    qzControllerActRecorder own;
    own.Attach(m_input.GetController(3));
    {
        qzStandInPad pad(3);
        const fixture::Bytes recording = Recording("hold buttonB 5");
        ASSERT_TRUE(pad.Play(recording.data(), recording.size()));
        EXPECT_EQ(m_input.GetController(3)->m_recorder, &own) << "the stand-in answers through the buttons";
        Frames(3);
        EXPECT_EQ(m_input.FindMostRecentChannelExcept(0, nullptr), 3);
    }
    Frames(2);
    EXPECT_FALSE(Device().HasController(3));
    EXPECT_EQ(Device().m_connected[3], 0);
    EXPECT_EQ(m_input.FindDisconnectedChannel(), -1);
    EXPECT_EQ(m_input.FindMostRecentChannelExcept(0, nullptr), -1);
    EXPECT_TRUE(m_input.IsMostRecentDeviceConnected());
    EXPECT_STREQ(Device().GetName(3), "");
    own.Attach(nullptr);
}

TEST_F(StandInPadTest, TheKeyboardsChannelAndARefusedRecordingPlugNothing) {
    qzStandInPad keyboard(qzController::kKeyboardChannel);
    EXPECT_FALSE(keyboard.IsPlugged());
    EXPECT_FALSE(Device().HasController(qzController::kKeyboardChannel));
    const fixture::Bytes recording = Recording("hold buttonA 5");
    EXPECT_FALSE(keyboard.Play(recording.data(), recording.size()));
    qzStandInPad outOfRange(QZ_CONTROLLERS_MAX);
    EXPECT_FALSE(outOfRange.IsPlugged());
    qzStandInPad pad(4);
    fixture::Bytes cut = recording;
    cut.resize(cut.size() - 4);
    EXPECT_FALSE(pad.Play(cut.data(), cut.size()));
    EXPECT_TRUE(pad.IsFinished());
    Frames(2);
    for (int button = 0; button < qzControllerDevicePC::kButtons; ++button) EXPECT_EQ(Device().m_buttonValues[4][button], 0.0f);
}

}  // namespace qz_stand_in_pad_test
