/*
 * Checks what failed assertions print and how they exit, using child processes, and then checks
 * the log's hook and its once-only messages in the test process itself.
 */
#include "qzAssert.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "support/qzLogCapture.h"


TEST(qzAssertDeathTest, FailedCheckLogsTheFramedTextAndExitsWithMinusOne) {
    // An exit code of -1 is seen as 255, because just the low eight bits are kept. The backslash
    // is doubled twice, once for C++ and once for the regular expression.
    EXPECT_EXIT(qzAssert("count < 16", "src\\qzFilePak", 42, "pack %s", "global.pak"),
                ::testing::ExitedWithCode(255), "^qzAssert! src\\\\qzFilePak: 42\nif\\(!\\(count < 16\\)\\): pack global.pak\n$");
}

TEST(qzAssertDeathTest, MacroReportsTheConditionText) {
    const int index = 3;
    EXPECT_EXIT(QZ_ASSERT(index < 2, "index %d", index), ::testing::ExitedWithCode(255),
                "qzAssertTest.cpp: [0-9]+\nif\\(!\\(index < 2\\)\\): index 3\n");
    // The text given replaces the condition, so "0" is printed and not "index < 2".
    EXPECT_EXIT(QZ_ASSERT_TEXT(index < 2, "0", "Not supported"), ::testing::ExitedWithCode(255),
                "if\\(!\\(0\\)\\): Not supported\n");
}

TEST(qzAssertDeathTest, OverlongMessageIsCutToFitTheBuffer) {
    // Must be longer than the message buffer; the line still has to end in a newline after the
    // cut.
    const std::string longText(5000, 'm');
    EXPECT_EXIT(qzAssert("false", "src\\qzGlobals", 1, "%s", longText.c_str()), ::testing::ExitedWithCode(255),
                "if\\(!\\(false\\)\\): m+\n$");
}

TEST(qzAssert, PassingMacroDoesNothing) {
    QZ_ASSERT(1 + 1 == 2);
    SUCCEED();
}

TEST(qzAssert, LogHookTakesTheLogOver) {
    qzLogCapture::Start();
    qzLog("frame %d\n", 12);
    qzWarning("src\\qzRenderDevice", 7, "Vsync is failing, Switching to non v-sync mode");
    const std::string hooked = qzLogCapture::Stop();
    qzLog("not captured\n");
    EXPECT_EQ(hooked, "frame 12\nWarning! src\\qzRenderDevice: 7: Vsync is failing, Switching to non v-sync mode");
}

TEST(qzAssert, LogOnceKeysOnKindAndKeyUntilForgotten) {
    qzLogCapture::Start();
    for (int round = 0; round < 2; ++round) {
        // The second round has a different number but the same kind and key, so it is not logged.
        qzLogOnce("missing", "a.fnt", "missing a %d\n", round);
        qzLogOnce("conversion", "a.fnt", "conversion a %d\n", round);
        qzLogOnce("missing", "b.fnt", "missing b %d\n", round);
    }
    qzForgetLoggedOnce();
    qzLogOnce("missing", "a.fnt", "missing a again\n");
    EXPECT_EQ(qzLogCapture::Stop(), "missing a 0\nconversion a 0\nmissing b 0\nmissing a again\n");
}
