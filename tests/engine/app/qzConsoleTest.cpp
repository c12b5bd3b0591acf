/*
 * Drives the console through its static functions and checks the lines it prints, the edit line
 * and the settings its commands change. Keys, SetInput and Paste edit the input. Return or Execute
 * echoes a line and queues it, and a later Update runs it, so a command's output needs that Update
 * before it can be read. Tests of real key presses also need a qzKeyboard update between setting
 * the raw state and updating the console.
 */
#include "qzConsole.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qzKeyboard.h"
#include "qzMain.h"
#include "qzPlatform.h"
#include "qzRenderDevice.h"
#include "qzRenderObjectCapture.h"
#include "qzRenderPass.h"
#include "support/qzFontFixture.h"
#include "support/qzRenderTestEnv.h"

namespace {
// Brings up a render device and the console font before the console, and shuts the console down
// while the render environment still exists.
class qzConsoleTest : public qzRenderTestEnv {
protected:
    void SetUp() override {
        qzRenderTestEnv::SetUp();
        CreateDevice();
        WritePixelTestFont(qzConsole::kFont);
        qzConsole::Init();
        // Init has already printed the welcome lines, so starting from the current count keeps
        // them out of NewLines.
        m_firstNewLine = qzConsole::GetLineCount();
    }
    void TearDown() override {
        qzConsole::Shutdown();
        qzRenderTestEnv::TearDown();
    }

    // Lines printed since the last call.
    std::vector<std::string> NewLines() {
        std::vector<std::string> lines;
        for (uint32_t i = m_firstNewLine; i < qzConsole::GetLineCount(); ++i) lines.push_back(qzConsole::GetLine(i));
        // Moves the mark forward, so the next call returns just what was printed after this one.
        m_firstNewLine = qzConsole::GetLineCount();
        return lines;
    }
    // The result starts with the echo, such as "> vsync off", followed by what the command printed
    // during the single Update.
    std::vector<std::string> Run(const char* line) {
        qzConsole::Execute(line);
        qzConsole::Update(1.0f / 60);
        return NewLines();
    }
    void Type(const char* text) {
        for (const char* p = text; *p; ++p) {
            // SDL names letter keys in upper case, so 'h' reaches the console as 'H' and still has
            // to come out as "h" while Shift is up.
            const int key = qzKeyboard::FindKey(SDL_Keycode(*p));
            // A fatal assertion leaves Type but not the test that called it.
            ASSERT_GE(key, 0) << *p;
            qzConsole::OnKey(key, SDL_GetKeyName(qzKeyboard::s_keyTable[key])[0]);
        }
    }

    uint32_t m_firstNewLine = 0;
};

using Lines = std::vector<std::string>;

TEST_F(qzConsoleTest, TypedHelpRunsAtTheNextUpdateAfterItsEcho) {
    EXPECT_EQ(std::string(qzConsole::GetLine(0)), "Welcome to the Fennick Lane Console");
    uint32_t colour = 0;
    qzConsole::GetLine(0, &colour);
    EXPECT_EQ(colour, qzConsole::kColourBanner);
    Type("help");
    EXPECT_STREQ(qzConsole::GetInput(), "help");
    qzConsole::OnKey(qzConsole::kKey_Return, '\r');
    EXPECT_STREQ(qzConsole::GetInput(), "");
    const Lines echo = NewLines();
    EXPECT_EQ(echo, (Lines{"> help"}));
    qzConsole::Update(1.0f / 60);
    const Lines list = NewLines();
    // The 29 commands fill entries 1 to 29. The other three lines are the two headers, at 0 and
    // 30, and one line after the second header.
    ASSERT_EQ(list.size(), 29u + 3u);
    EXPECT_EQ(list[0], "----- Functions -----");
    EXPECT_EQ(list[1], "hijack");
    EXPECT_EQ(list[9], "variablevysnc");
    EXPECT_EQ(list[29], "language");
    EXPECT_EQ(list[30], "----- Values -----");

    EXPECT_EQ(Run("nosuch 1"), (Lines{"> nosuch 1", "Error: Command nosuch not supported"}));
    qzConsole::GetLine(qzConsole::GetLineCount() - 1, &colour);
    EXPECT_EQ(colour, qzConsole::kColourError);
}

TEST_F(qzConsoleTest, OnlyTheFirstQueuedLineThatRunsAnythingRunsInOneUpdate) {
    qzConsole::Execute("bogus");
    qzConsole::Execute("cstop");
    qzConsole::Execute("crecord");
    qzConsole::Update(1.0f / 60);
    // The echoes come first because Execute prints them at once. The unknown command does not use
    // up the update, so cstop still runs, while crecord stays queued.
    EXPECT_EQ(NewLines(), (Lines{"> bogus", "> cstop", "> crecord", "Error: Command bogus not supported", "Stop!"}));
}

TEST_F(qzConsoleTest, HistoryKeepsTenLinesAndBrowsesThem) {
    for (int i = 0; i < 11; ++i) {
        qzConsole::SetInput(("line" + std::to_string(i)).c_str());
        qzConsole::OnKey(qzConsole::kKey_Return, '\r');
    }
    qzConsole::OnKey(qzConsole::kKey_Up, 0);
    EXPECT_STREQ(qzConsole::GetInput(), "line10");
    qzConsole::OnKey(qzConsole::kKey_Up, 0);
    EXPECT_STREQ(qzConsole::GetInput(), "line9");
    EXPECT_EQ(qzConsole::GetCursor(), 5);
    // Seven steps back from "line9" pass 8, 7, 6, 5, 4 and 3 and stop at "line2".
    for (int i = 0; i < 7; ++i) qzConsole::OnKey(qzConsole::kKey_Up, 0);
    EXPECT_STREQ(qzConsole::GetInput(), "line2");
    // Browsing stores the line being left in the write slot, where "line1" was; the eleventh line took slot 0.
    qzConsole::OnKey(qzConsole::kKey_Up, 0);
    EXPECT_STREQ(qzConsole::GetInput(), "line2");
    qzConsole::OnKey(qzConsole::kKey_Up, 0);
    EXPECT_STREQ(qzConsole::GetInput(), "line10");
}

TEST_F(qzConsoleTest, EditingKeysAndShift) {
    Type("ab");
    qzConsole::OnKey(qzConsole::kKey_Left, 0);
    Type("-1");
    EXPECT_STREQ(qzConsole::GetInput(), "a-1b");
    // The cursor stands after the inserted "-1", so this removes the '1' and leaves the 'b' behind
    // it.
    qzConsole::OnKey(qzConsole::kKey_Backspace, 0);
    EXPECT_STREQ(qzConsole::GetInput(), "a-b");
    qzKeyboard keyboard;
    qzKeyboard::s_rawState[qzConsole::kKey_LeftShift] = 1.0f;
    // The console sees Shift through the keyboard's updated state, not through the raw value
    // alone.
    keyboard.Update(1.0f / 60);
    // Moves past the 'b', so the shifted characters are added at the end.
    qzConsole::OnKey(qzConsole::kKey_Right, 0);
    Type("-1x'");
    EXPECT_STREQ(qzConsole::GetInput(), "a-b_!X\"");
    // The line holds at most 255 characters.
    std::string longLine(300, 'z');
    qzConsole::SetInput("");
    qzConsole::Paste(longLine.c_str());
    EXPECT_EQ(std::string(qzConsole::GetInput()).size(), 255u);
}

TEST_F(qzConsoleTest, TabCompletesCommandsToTheirSharedPrefixAndArgumentsFromCandidates) {
    Type("vs");
    // Both vsync and vsyncStatus match, so completion stops at the part they share.
    qzConsole::OnKey(qzConsole::kKey_Tab, 0);
    EXPECT_STREQ(qzConsole::GetInput(), "vsync");
    qzConsole::SetInput("lockup");
    qzConsole::OnKey(qzConsole::kKey_Tab, 0);
    EXPECT_STREQ(qzConsole::GetInput(), "lockupdate");

    qzConsole::RegisterCommand(
        "pick", [](const qzConsoleArgs&) {},
        [](int32_t argument, int32_t n) -> const char* {
            static const char* const kWords[] = {"apple", "apricot", "banana", nullptr};
            // Argument 1 is the first word after the command name. The null after "banana" ends
            // the candidates, and other arguments have none.
            return argument == 1 ? kWords[n] : nullptr;
        });
    // "apple" and "apricot" share no more than "ap", so the input stays as it is. One more letter,
    // "apr", leaves a single match.
    qzConsole::SetInput("pick ap");
    qzConsole::OnKey(qzConsole::kKey_Tab, 0);
    EXPECT_STREQ(qzConsole::GetInput(), "pick ap");
    qzConsole::SetInput("pick b");
    qzConsole::OnKey(qzConsole::kKey_Tab, 0);
    EXPECT_STREQ(qzConsole::GetInput(), "pick banana");
    qzConsole::SetInput("pick apr");
    qzConsole::OnKey(qzConsole::kKey_Tab, 0);
    EXPECT_STREQ(qzConsole::GetInput(), "pick apricot");
}

TEST_F(qzConsoleTest, PasteRunsLinesAtCarriageReturnsAndInsertsAtTheCursor) {
    // The carriage return submits "a" as Return would, the line feed leaves nothing in the input,
    // and "b" waits there for more typing.
    qzConsole::Paste("a\r\nb");
    EXPECT_STREQ(qzConsole::GetInput(), "b");
    EXPECT_EQ(NewLines(), (Lines{"> a"}));
    qzConsole::SetInput("xy");
    qzConsole::OnKey(qzConsole::kKey_Left, 0);
    qzConsole::Paste("123");
    EXPECT_STREQ(qzConsole::GetInput(), "x123y");

    // Ctrl+V while open takes the SDL clipboard.
    qzConsole::SetInput("");
    ASSERT_EQ(SDL_SetClipboardText("cstop"), 0) << SDL_GetError();
    qzKeyboard keyboard;
    qzConsole::Open(10.0f);
    // The first update after opening takes over the keyboard, so it has to come before the keys go
    // down.
    qzConsole::Update(1.0f / 60);
    qzKeyboard::s_rawState[qzConsole::kKey_LeftCtrl] = 1.0f;
    qzKeyboard::s_rawState[qzConsole::kKey_V] = 1.0f;
    keyboard.Update(1.0f / 60);
    qzConsole::Update(1.0f / 60);
    EXPECT_STREQ(qzConsole::GetInput(), "cstop");
}

TEST_F(qzConsoleTest, KeysReachTheEditorOnlyWhileOpenAndTheTimerClosesIt) {
    qzKeyboard keyboard;
    // The console is closed here, so this press must leave no text behind.
    qzKeyboard::s_rawState[qzKeyboard::FindKey(SDLK_q)] = 1.0f;
    keyboard.Update(1.0f / 60);
    qzConsole::Update(1.0f / 60);
    EXPECT_STREQ(qzConsole::GetInput(), "");
    // 0.05 seconds lasts three updates of a sixtieth. The first takes the keyboard, the second
    // reads the 'w' and the third closes the console.
    qzConsole::Open(0.05f);
    qzConsole::Update(1.0f / 60);  // the first open update only takes the keyboard
    qzKeyboard::s_rawState[qzKeyboard::FindKey(SDLK_q)] = 0.0f;
    keyboard.Update(1.0f / 60);
    qzKeyboard::s_rawState[qzKeyboard::FindKey(SDLK_w)] = 1.0f;
    keyboard.Update(1.0f / 60);
    qzConsole::Update(1.0f / 60);
    EXPECT_STREQ(qzConsole::GetInput(), "w");
    auto consoleObjects = [] {
        size_t count = 0;
        qzRenderPass::Get(qzRenderPass::kPass_Console)->m_objects.ForEach([&](qzRenderObject*) { ++count; });
        return count;
    };
    // Open: the background, the prompt, the typed text, the cursor and the two welcome lines.
    EXPECT_EQ(consoleObjects(), 6u);
    qzRenderDevice::Get()->Render(1.0f / 60);
    qzConsole::Update(1.0f / 60);
    EXPECT_FALSE(qzConsole::IsOpen());
    EXPECT_EQ(consoleObjects(), 1u) << "the texts leave the pass; the background stays";
    qzRenderDevice::Get()->Render(1.0f / 60);
    // A further update while closed must neither bring the texts back nor remove the background.
    qzConsole::Update(1.0f / 60);
    EXPECT_EQ(consoleObjects(), 1u);
}

TEST_F(qzConsoleTest, ScrollBackKeepsTheNewestLinesInViewAndPagesBack) {
    const uint32_t visible = qzConsole::GetVisibleLines();
    EXPECT_EQ(visible, 7u);
    // With the two welcome lines this makes 22 lines, so a view of seven starts at 15 and one page
    // up moves it to 8.
    for (int i = 0; i < 20; ++i) qzConsole::Print("line %d", i);
    const uint32_t newest = qzConsole::GetViewStart();
    EXPECT_EQ(newest, qzConsole::GetLineCount() - visible);
    qzConsole::OnKey(qzConsole::kKey_PageUp, 0);
    EXPECT_EQ(qzConsole::GetViewStart(), newest - visible);
    qzConsole::OnKey(qzConsole::kKey_PageDown, 0);
    // The first page down already returns to the newest lines, and the second must not scroll past
    // them.
    qzConsole::OnKey(qzConsole::kKey_PageDown, 0);
    EXPECT_EQ(qzConsole::GetViewStart(), newest);
    // A line longer than the work buffer is cut, not overrun.
    std::string huge(5000, 'x');
    qzConsole::Print("%s", huge.c_str());
    // The last byte of the work buffer is left for the terminating zero.
    EXPECT_EQ(std::string(qzConsole::GetLine(qzConsole::GetLineCount() - 1)).size(), qzConsole::kWorkBufferSize - 1);
}

TEST_F(qzConsoleTest, LockUpdateSetsTheLockAndVsyncFollowsIt) {
    qzApp& app = qzApp::Get();
    qzRenderDevice* device = qzRenderDevice::Get();
    app.m_updateLock = 0.0f;
    // A positive lock also turns vsync off, both on the device and in its stored settings.
    EXPECT_EQ(Run("lockupdate 0.5"), (Lines{"> lockupdate 0.5", "Update Time Lock is on"}));
    EXPECT_FLOAT_EQ(app.m_updateLock, 0.5f);
    EXPECT_FALSE(device->GetVsync());
    EXPECT_EQ(device->GetStoredSettings().vsync, 0);
    // A negative value is stored as given but counts as off, so the command without an argument
    // then switches the lock on with 4. Repeating it goes back to 0.
    EXPECT_EQ(Run("lockupdate -1"), (Lines{"> lockupdate -1", "Update Time Lock is off"}));
    EXPECT_FLOAT_EQ(app.m_updateLock, -1.0f);
    Run("lockupdate");
    EXPECT_FLOAT_EQ(app.m_updateLock, 4.0f);
    Run("lockupdate");
    EXPECT_FLOAT_EQ(app.m_updateLock, 0.0f);
    Run("lockupdate on");
    EXPECT_FLOAT_EQ(app.m_updateLock, 4.0f);
    Run("lockupdate off");
    EXPECT_FLOAT_EQ(app.m_updateLock, 0.0f);
}

TEST_F(qzConsoleTest, VsyncTogglesSetsAndReports) {
    qzRenderDevice* device = qzRenderDevice::Get();
    EXPECT_EQ(Run("vsync off"), (Lines{"> vsync off", "VSync is off"}));
    EXPECT_FALSE(device->GetVsync());
    // An argument that is neither on nor off must leave vsync unchanged.
    Run("vsync maybe");
    EXPECT_FALSE(device->GetVsync());
    const Lines toggled = Run("vsync");
    // The off-screen driver may refuse a swap interval of 1: then vsync falls back to off.
    EXPECT_EQ(toggled.back(), device->GetVsync() ? "VSync is on" : "VSync is off");
    EXPECT_EQ(device->GetStoredSettings().vsync, device->GetVsync() ? 1 : 0);
    EXPECT_EQ(Run("variablevysnc on"), (Lines{"> variablevysnc on", "Variable VSync is on"}));
    EXPECT_TRUE(device->GetVariableVsync());
    EXPECT_EQ(Run("vsyncStatus").back(), "VariableVSync: ON");
}

TEST_F(qzConsoleTest, CaptureRequestsAFrameCapture) {
    ASSERT_NE(qzRenderObjectCapture::GetInstance(), nullptr);
    // Cleared first so that a nonzero value afterwards can only come from the command.
    qzRenderObjectCapture::GetInstance()->m_screenshotRequested = 0;
    Run("capture");
    EXPECT_NE(qzRenderObjectCapture::GetInstance()->m_screenshotRequested, 0u);
}

TEST_F(qzConsoleTest, LanguageTakesOnlyTheLanguagesThereAre) {
    qzPlatform& platform = qzPlatform::Get();
    // Starts from a language other than German, so the next check proves that the command changed
    // it.
    platform.SetLanguage(kLanguage_English);
    Run("language 3");
    EXPECT_EQ(platform.GetLanguage(), uint32_t(kLanguage_German));
    // The cases are one past the top of the range, one below zero and one far outside it. A
    // refused number keeps the language set before.
    for (const char* bad : {"language 9", "language -1", "language 100000"}) {
        const Lines lines = Run(bad);
        EXPECT_EQ(platform.GetLanguage(), uint32_t(kLanguage_German)) << bad;
        EXPECT_NE(lines.back().find("is not between 0 and 8"), std::string::npos) << bad;
    }
}

TEST_F(qzConsoleTest, HijackRoutesTheLogIntoTheConsoleUntilTurnedOffOrShutDown) {
    // The hook is set before the message is written, so the message reaches the console.
    EXPECT_EQ(Run("hijack"), (Lines{"> hijack", "qzLog will be overridden by console"}));
    qzLog("routed %i", 7);
    EXPECT_EQ(NewLines(), Lines{"routed 7"});
    // Cleared before its message is written: only the echo reaches the console.
    EXPECT_EQ(Run("hijack"), (Lines{"> hijack"}));
    EXPECT_EQ(qzGetLogHook(), nullptr);
    qzLog("not routed");
    EXPECT_EQ(NewLines(), Lines{});
    EXPECT_EQ(Run("cfind 3").back(), "Find Segment 3 Frame 0");
    EXPECT_EQ(Run("csegment").back(), "Current Segment 0 Frame 0");

    Run("hijack on");
    // Shutting down has to remove the hook, or the next qzLog would still be sent to the console.
    // TearDown calls Shutdown again, so a second call must be harmless.
    qzConsole::Shutdown();
    qzLog("after the shutdown");
    EXPECT_EQ(qzConsole::GetLineCount(), 0u) << "the shut-down console took a log line";
    EXPECT_EQ(qzGetLogHook(), nullptr);
    // Clears the hook even if the check above failed, so later tests do not inherit it.
    qzSetLogHook(nullptr);
}
}  // namespace
