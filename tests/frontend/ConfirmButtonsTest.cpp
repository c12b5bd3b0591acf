/*
 * Drives one button through a real input object and checks that the global save block's swap
 * setting alone decides whether it reads as confirm or as back.
 */
#include "frontend/ConfirmButtons.h"

#include <gtest/gtest.h>

#include "save/SaveData.h"
#include "qzController.h"
#include "qzControllerDevicePC.h"
#include "qzInput.h"

// buttonC (pad 4 in the generated map) confirms when confirm and back are swapped, and goes back otherwise.
TEST(ConfirmButtonsTest, ButtonCFollowsTheConfirmBackSwap) {
    qzInput input;
    qzController* pad = input.GetController(0);
    // Releases everything for one update before pressing, so that each call makes a fresh press;
    // without it the second call would find the button already down.
    auto pressC = [&] {
        float* values = input.GetDevice()->m_buttonValues[0];
        for (int b = 0; b < qzController::kButtons; ++b) values[b] = 0.0f;
        pad->Update(1.0f / 60.0f);
        values[4] = 1.0f;
        pad->Update(1.0f / 60.0f);
    };
    SaveGlobalBlock& block = SaveData::GetGlobalBlock();
    block.uInputConfirmCancelSwap = 1;
    pressC();
    EXPECT_TRUE(ConfirmButtons::IsConfirmPressed(pad, false));
    EXPECT_FALSE(ConfirmButtons::IsBackPressed(pad));
    EXPECT_TRUE(ConfirmButtons::IsAltConfirmHeld(pad));
    block.uInputConfirmCancelSwap = 0;
    pressC();
    EXPECT_FALSE(ConfirmButtons::IsConfirmPressed(pad, false));
    EXPECT_TRUE(ConfirmButtons::IsBackPressed(pad));
    EXPECT_FALSE(ConfirmButtons::IsAltConfirmHeld(pad));
    // A null controller reads as not pressed.
    EXPECT_FALSE(ConfirmButtons::IsConfirmPressed(nullptr, true));
}
