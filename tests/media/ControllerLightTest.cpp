#include "media/ControllerLight.h"

#include <gtest/gtest.h>

#include "media/PaletteManager.h"
#include "qzInput.h"

TEST(ControllerLight, SepiaTones) {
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
