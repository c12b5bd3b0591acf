/*
 * Runs the input manager from raw keys up to what the game reads. A test writes a key's raw value
 * into the keyboard's static array, calls Update, and reads the result as action values, held
 * times and the most recent channel; a changed raw value counts only from the next Update. The
 * other tests cover which channel each player uses, the asserted bounds of channel and player
 * numbers, and the check of the binary action map that the manager's constructor reads.
 */
#include "qzInput.h"

#include <gtest/gtest.h>

#include "fixture/qzInputWriter.h"
#include "qzControllerDevicePC.h"
#include "qzInputMap.h"
#include "qzKeyboard.h"
#include "support/qzTempFolder.h"

namespace qz_input_test {

namespace {
constexpr float kStep = 1.0f / 60.0f;
constexpr int kKeyReturn = 3;
}  // namespace

TEST(qzInput, OwnsTheKeyboardAndSixteenNumberedControllersEachWithTheMap) {
    {
        // The manager lives in an inner block so that it is destroyed before the last check, which
        // expects the keyboard to be gone with it.
        qzInput input;
        EXPECT_EQ(qzKeyboard::GetIfExists(), input.GetKeyboard());
        for (uint32_t channel = 0; channel < QZ_CONTROLLERS_MAX; ++channel) {
            const qzController* controller = input.GetController(channel);
            EXPECT_EQ(controller->m_channel, static_cast<int32_t>(channel));
            EXPECT_EQ(controller->m_inputEnabled, 1);
            EXPECT_EQ(controller->m_keyboard, input.GetKeyboard());
            EXPECT_EQ(controller->m_padInputIgnored, channel == 15 ? 1 : 0);
            EXPECT_EQ(controller->GetActionCount(), 20) << "channel " << channel;
            // Every player starts on channel 0, not on the channel of their own number.
            EXPECT_EQ(input.GetPlayerChannel(channel), 0);
        }
    }
    EXPECT_FALSE(qzKeyboard::Exists());
}

TEST(qzInput, KeyboardDrivesActionsAndTheMostRecentChannel) {
    qzInput input;
    EXPECT_EQ(input.FindMostRecentChannel(), -1);
    EXPECT_TRUE(input.IsMostRecentDeviceConnected());
    qzController* pad = input.GetController(2);
    // Set to pad beforehand so that the switch to the keyboard kind after the key press can be
    // seen.
    pad->m_inputKind = qzController::kInputKindPad;
    qzKeyboard::s_rawState[kKeyReturn] = 1.0f;
    input.Update(kStep);
    EXPECT_EQ(pad->GetActionValueByName("start"), 1.0f);
    EXPECT_EQ(pad->m_inputKind, qzController::kInputKindKeyboard);
    // Pad 2's action fired because its controller holds the keyboard too, yet the press counts as
    // use of channel 15 and not of channel 2.
    EXPECT_EQ(input.FindMostRecentChannel(), 15);
    const int32_t except[] = {15};
    EXPECT_EQ(input.FindMostRecentChannelExcept(1, except), -1) << "pads never used are no candidates";
    // An action's value is 1 only in the frame of the press. The held time starts at 0 in that
    // frame, so it reads one step after the second update and two steps after the third.
    input.Update(kStep);
    EXPECT_EQ(pad->GetActionValueByName("start"), 0.0f);
    EXPECT_FLOAT_EQ(pad->GetActionHeldByName("start"), kStep);
    // The keyboard's channel holds as long as its longest-held key; a channel out of range holds nothing.
    input.Update(kStep);
    EXPECT_FLOAT_EQ(input.GetLongestHeldTime(qzController::kKeyboardChannel), 2.0f * kStep);
    EXPECT_EQ(input.GetLongestHeldTime(-1), 0.0f);
    EXPECT_EQ(input.GetLongestHeldTime(QZ_CONTROLLERS_MAX), 0.0f);
    qzKeyboard::s_rawState[kKeyReturn] = 0.0f;
    input.Update(kStep);
    EXPECT_EQ(input.GetLongestHeldTime(qzController::kKeyboardChannel), 0.0f);
}

TEST(qzInput, PlayerChannelsAndModes) {
    qzInput input;
    input.SetPlayerChannel(2, 5);
    EXPECT_EQ(input.GetPlayerController(2), input.GetController(5));
    // A channel of -1 is accepted and means none. Looking up such a player, or player 16, gives
    // null, while setting player 16 is fatal.
    input.SetPlayerChannel(3, -1);
    EXPECT_EQ(input.GetPlayerChannel(3), -1);
    EXPECT_EQ(input.GetPlayerController(3), nullptr) << "a player without a channel";
    EXPECT_EQ(input.GetPlayerController(16), nullptr);

    // The reset takes the keyboard from every controller but number 15 and leaves the table of
    // player channels alone.
    input.ResetPlayerChannels();
    for (uint32_t channel = 0; channel < QZ_CONTROLLERS_MAX; ++channel) {
        EXPECT_EQ(input.GetController(channel)->m_keyboard != nullptr, channel == 15) << "channel " << channel;
    }
    EXPECT_EQ(input.GetPlayerChannel(2), 5) << "the words stay";

    // Nothing has been pressed in this test, so all players end up on channel 0, whose controller
    // then has its merge flag set.
    input.AssignAllPlayersToRecent();
    for (uint32_t player = 0; player < QZ_CONTROLLERS_MAX; ++player) {
        EXPECT_EQ(input.GetPlayerController(player), input.GetController(0));
    }
    EXPECT_EQ(input.GetController(0)->m_merge, 1);
    EXPECT_EQ(input.GetController(0)->m_inputKind, qzController::kInputKindPad) << "no key was the most recent";
}

TEST(qzInputDeathTest, ChannelOrPlayerSixteenFails) {
    qzInput input;
    EXPECT_DEATH(input.GetController(QZ_CONTROLLERS_MAX), "channel < QZ_CONTROLLERS_MAX");
    EXPECT_DEATH(input.SetPlayerChannel(QZ_CONTROLLERS_MAX, 0), "index < QZ_CONTROLLERS_MAX");
    EXPECT_DEATH(input.SetPlayerChannel(0, QZ_CONTROLLERS_MAX), "channel < QZ_CONTROLLERS_MAX");
}

TEST(qzInputMap, ChecksEveryCountAndOffset) {
    const fixture::Bytes sound = fixture::WriteInputMap({{"up", {{{fixture::kPad, 0}}}}, {"down", {}}}, 8);
    std::vector<uint32_t> words;
    // Copies the bytes into 32-bit words so that the map is aligned for reading. The size is
    // passed separately, so a case can claim fewer bytes than are there.
    auto check = [&](const fixture::Bytes& bytes, size_t size) {
        words.assign((bytes.size() + 3) / 4 + 1, 0);
        memcpy(words.data(), bytes.data(), bytes.size());
        return qzInputMap::Check(words.data(), size);
    };
    EXPECT_EQ(check(sound, sound.size()), nullptr);
    // Returns a copy with one 32-bit field overwritten, lowest byte first. The cases patch the
    // flag at 0, the action count at 4 and the action offset at 8.
    auto with = [&](size_t at, uint32_t value) {
        fixture::Bytes bytes = sound;
        for (int i = 0; i < 4; ++i) bytes[at + i] = uint8_t(value >> (8 * i));
        return bytes;
    };
    struct Case {
        fixture::Bytes bytes;
        size_t size;
        const char* fault;
    };
    // As a signed count 0xFFFFFFFF is -1, while 0x7FFFFFFF is positive and has to be caught by the
    // size. Offset 4 lies inside the 12-byte header; 22 lies past it but leaves too little room
    // for two actions.
    const Case cases[] = {
        {sound, 11, "shorter than its header"},
        {sound, sound.size() - 1, "action count past the end"},
        {with(4, 0xFFFFFFFF), sound.size(), "negative action count"},
        {with(4, 0x7FFFFFFF), sound.size(), "action count past the end"},
        {with(8, 4), sound.size(), "bad action offset"},
        {with(8, 22), sound.size(), "action count past the end"},
        {with(8, 18), sound.size(), nullptr},  // any offset past the header
        {with(8, 0xFFFFFFF0), sound.size(), "action offset past the end"},
        {with(0, 7), sound.size(), "bad fixed-up flag"},
    };
    for (const Case& c : cases) {
        const char* fault = check(c.bytes, c.size);
        EXPECT_STREQ(fault ? fault : "sound", c.fault ? c.fault : "sound") << c.size << " bytes";
    }
}

TEST(qzInputDeathTest, ADamagedMapIsFatalAndNamesTheFile) {
    qzTempFolder folder;
    fixture::Bytes map = fixture::WriteInputMap(fixture::DefaultInputMapRecipe());
    map.resize(map.size() - 4);
    folder.Write("controls_default.imb", map);
    // The constructor reads the map by this name, so the cut file must be in place before it runs.
    EXPECT_DEATH(qzInput(), "controls_default.imb\" is damaged: action count past the end");
}

}  // namespace qz_input_test
