#include "qzAssert.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {
std::string s_hooked;
void CaptureLog(const char* format, va_list args) {
    char line[4096];
    vsnprintf(line, sizeof(line), format, args);
    s_hooked += line;
}
}  // namespace

TEST(qzAssertDeathTest, FailedCheckLogsTheFramedTextAndExitsWithMinusOne) {
    EXPECT_EXIT(qzAssert("count < 16", "src\\qzFilePak", 42, "pack %s", "global.pak"),
                ::testing::ExitedWithCode(255), "^qzAssert! src\\\\qzFilePak: 42\nif\\(!\\(count < 16\\)\\): pack global.pak\n$");
}

TEST(qzAssertDeathTest, MacroReportsTheConditionText) {
    const int index = 3;
    EXPECT_EXIT(QZ_ASSERT(index < 2, "index %d", index), ::testing::ExitedWithCode(255),
                "qzAssertTest.cpp: [0-9]+\nif\\(!\\(index < 2\\)\\): index 3\n");
    EXPECT_EXIT(QZ_ASSERT_TEXT(index < 2, "0", "Not supported"), ::testing::ExitedWithCode(255),
                "if\\(!\\(0\\)\\): Not supported\n");
}

TEST(qzAssertDeathTest, OverlongMessageIsCutToFitTheBuffer) {
    const std::string longText(5000, 'm');
    EXPECT_EXIT(qzAssert("false", "src\\qzGlobals", 1, "%s", longText.c_str()), ::testing::ExitedWithCode(255),
                "if\\(!\\(false\\)\\): m+\n$");
}

TEST(qzAssert, PassingMacroDoesNothing) {
    QZ_ASSERT(1 + 1 == 2);
    SUCCEED();
}

TEST(qzAssert, LogHookTakesTheLogOver) {
    s_hooked.clear();
    qzSetLogHook(CaptureLog);
    qzLog("frame %d\n", 12);
    qzWarning("src\\qzRenderDevice", 7, "Vsync is failing, Switching to non v-sync mode");
    qzSetLogHook(nullptr);
    qzLog("not captured\n");
    EXPECT_EQ(s_hooked, "frame 12\nWarning! src\\qzRenderDevice: 7: Vsync is failing, Switching to non v-sync mode");
}
