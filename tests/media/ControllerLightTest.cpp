/*
 * Checks how a colour gets from the sepia filter through ControllerLight's channels to the device.
 * The override takes effect when a colour is set, so the order of SetAll, SetSepiaOverride and
 * SetDefault decides what each check sees. The hero test puts back the default colour and the save
 * record, which are shared beyond the test.
 */
#include "media/ControllerLight.h"

#include <gtest/gtest.h>

#include "media/PaletteManager.h"
#include "qzControllerDevicePC.h"
#include "save/SaveManager.h"
#include "qzInput.h"

TEST(ControllerLight, SepiaTones) {
    // The last pair shows the top byte passing through: 0x80 stays 0x80 and black stays black.
    const uint32_t cases[][2] = {
        {0xFFFFFFFF, 0xFFEEFFFF},
        {0xFFFF0000, 0xFF212A30},
        {0xFF00B800, 0xFF627E8D},
        {0x80000000, 0x80000000},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SepiaFilterColour(c[0]), c[1]) << std::hex << "colour 0x" << c[0];
    }
}

TEST(ControllerLight, SepiaOverrideTintsOnlyLaterColours) {
    qzInput input;
    PaletteManager palettes;
    ControllerLight::SetAll(0xFFFFFFFF);
    palettes.SetSepiaOverride();
    EXPECT_EQ(ControllerLight::GetChannelColour(3), 0xFFFFFFFFu) << "lights change only at the next set";
    palettes.m_overrideSuspend = 1;
    ControllerLight::SetDefault(0xFFFFFFFF);
    EXPECT_EQ(ControllerLight::GetDefault(), 0xFFEEFFFFu) << "a suspended override still tints the lights";
    EXPECT_EQ(ControllerLight::GetChannelColour(3), 0xFFEEFFFFu);
}

TEST(ControllerLight, TheHerosColourIsSentToTheLightsAgain) {
    qzInput input;
    SaveSlotRecord& slot = SaveManager::Get()->GetActiveRecord();
    const SaveSlotRecord savedSlot = slot;
    const uint32_t savedDefault = ControllerLight::GetDefault();
    slot.uPlayerType = 1;
    // The device is made to remember the very colour about to be set, so only a deliberate
    // clearing to 0 can explain the result below.
    input.GetDevice()->SetLastSentColour(0xFF00B800u);
    ControllerLight::SetFromPlayerType();
    EXPECT_EQ(ControllerLight::GetDefault(), 0xFF00B800u) << "the alchemist's colour";
    EXPECT_EQ(input.GetDevice()->GetLastSentColour(), 0u) << "the same colour goes to the device once more";
    ControllerLight::SetDefault(savedDefault);
    slot = savedSlot;
}

TEST(ControllerLight, ColourBytesAreReadInMemoryOrder) {
    // Each byte is divided by 255, so 51 gives 0.2.
    const uint8_t bytes[4] = {255, 0, 51, 128};
    float colour[4] = {};
    ColourFromArgbBytes(bytes, colour);
    EXPECT_FLOAT_EQ(colour[0], 1.0f);
    EXPECT_FLOAT_EQ(colour[1], 0.0f);
    EXPECT_FLOAT_EQ(colour[2], 0.2f);
    EXPECT_FLOAT_EQ(colour[3], 128.0f / 255.0f);
}
