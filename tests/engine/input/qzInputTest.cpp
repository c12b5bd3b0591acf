#include "qzInput.h"

#include <gtest/gtest.h>

#include "qzKeyboard.h"

TEST(qzInput, OwnsTheKeyboardAndSixteenNumberedControllers) {
    {
        qzInput input;
        EXPECT_EQ(qzKeyboard::GetIfExists(), input.GetKeyboard());
        for (uint32_t channel = 0; channel < QZ_CONTROLLERS_MAX; ++channel) {
            EXPECT_EQ(input.GetController(channel)->m_channel, static_cast<int32_t>(channel));
            EXPECT_EQ(input.GetController(channel)->m_inputEnabled, 1);
        }
    }
    EXPECT_FALSE(qzKeyboard::Exists());
}

TEST(qzInputDeathTest, ChannelSixteenFails) {
    qzInput input;
    EXPECT_DEATH(input.GetController(QZ_CONTROLLERS_MAX), "channel < QZ_CONTROLLERS_MAX");
}
