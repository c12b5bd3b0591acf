/*
 * Checks the keyboard without an input manager: the table from SDL key codes to the engine's key
 * numbers, and the times Update derives from the raw state. Each step writes s_rawState and then
 * calls Update once, which compares the key with the frame before.
 */
#include "qzKeyboard.h"

#include <gtest/gtest.h>

namespace qz_keyboard_test {

namespace {
constexpr float kStep = 1.0f / 60.0f;
constexpr int kKeyA = 44;
}  // namespace

TEST(qzKeyboard, KeyTableMapsSdlCodesToKeyNumbers) {
    EXPECT_EQ(qzKeyboard::FindKey(SDLK_BACKSPACE), 0);
    EXPECT_EQ(qzKeyboard::FindKey(SDLK_a), kKeyA);
    EXPECT_EQ(qzKeyboard::FindKey(SDLK_KP_0), 71);
    EXPECT_EQ(qzKeyboard::FindKey(SDLK_KP_9), 80);
    EXPECT_EQ(qzKeyboard::FindKey(SDLK_F11), qzKeyboard::kKeyF11);
    EXPECT_EQ(qzKeyboard::FindKey(SDLK_F15), 111);
    EXPECT_EQ(qzKeyboard::FindKey(SDLK_RALT), qzKeyboard::kKeyRightAlt);
    EXPECT_EQ(qzKeyboard::FindKey(SDLK_RGUI), 121);  // 124 holds it too; the first wins
    EXPECT_EQ(qzKeyboard::FindKey(SDLK_PAUSE), 4);   // and 130
    EXPECT_EQ(qzKeyboard::FindKey(SDLK_MENU), 131);
    // A key without an entry gives -1, which must not be used as an index.
    EXPECT_EQ(qzKeyboard::FindKey(SDLK_F24), -1);
}

TEST(qzKeyboard, PressHoldAndRelease) {
    qzKeyboard keyboard;
    // An unused keyboard starts at the largest idle time, as 0 would read as just used.
    EXPECT_EQ(keyboard.m_idleTime, qzKeyboard::kMaxIdleTime);

    // Down for exactly one frame: pressed, then an up time of 0.
    qzKeyboard::s_rawState[kKeyA] = 1.0f;
    keyboard.Update(kStep);
    EXPECT_EQ(keyboard.m_pressed[kKeyA], 1.0f);
    EXPECT_EQ(keyboard.m_idleTime, 0.0f);
    qzKeyboard::s_rawState[kKeyA] = 0.0f;
    keyboard.Update(kStep);
    EXPECT_EQ(keyboard.m_pressed[kKeyA], 0.0f);
    EXPECT_EQ(keyboard.m_upTime[kKeyA], 0.0f);

    // Held for three frames: down times 0, 1/60, 2/60; the release reports 2/60.
    qzKeyboard::s_rawState[kKeyA] = 1.0f;
    const float downTimes[] = {0.0f, kStep, 2.0f * kStep};
    for (float expected : downTimes) {
        keyboard.Update(kStep);
        EXPECT_FLOAT_EQ(keyboard.m_downTime[kKeyA], expected);
    }
    EXPECT_TRUE(keyboard.IsPressedOrHeld(kKeyA));
    qzKeyboard::s_rawState[kKeyA] = 0.0f;
    keyboard.Update(kStep);
    EXPECT_FLOAT_EQ(keyboard.m_upTime[kKeyA], 2.0f * kStep);
    EXPECT_EQ(keyboard.m_downTime[kKeyA], 0.0f);
    EXPECT_FALSE(keyboard.IsPressedOrHeld(kKeyA));
    // The idle time runs on while a key is held: 0 at the press, then one step for each of two
    // held frames and the release frame.
    EXPECT_FLOAT_EQ(keyboard.m_idleTime, 3.0f * kStep);  // since the press, not the release
}

}  // namespace qz_keyboard_test
