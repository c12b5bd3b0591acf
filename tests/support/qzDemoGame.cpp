#include "support/qzDemoGame.h"

#include <gtest/gtest.h>
#include <lodepng.h>

#include <cstdlib>

#include "fixture/qzFixtureKit.h"
#include "game/Game.h"
#include "tables/GameState.h"
#include "qzCommandLine.h"
#include "qzController.h"
#include "qzFileReader.h"
#include "qzInput.h"
#include "qzKeyboard.h"
#include "qzMain.h"
#include "qzRenderObjectCapture.h"
#include "qzWorldManager.h"

namespace {
// In a real window a frame lasts its real time, which can be far below a sixtieth of a second: the budget is
// generous, and a settled state ends the wait at once.
constexpr int kFrameBudget = 6000;
// The developer menu's transition pair.
constexpr int32_t kOutType = 0;
constexpr int32_t kInType = 4;

uint32_t s_now = 0;
uint32_t FakeTicks() { return s_now += 16; }
void FakeDelay(uint32_t) {}
void FakeSleep(float) {}
}  // namespace

qzDemoGame::qzDemoGame(const std::vector<std::string>& switches) : m_app(qzApp::Get()) {
    m_arguments = {"amberlattice"};
    m_arguments.insert(m_arguments.end(), switches.begin(), switches.end());
    for (std::string& argument : m_arguments) m_argv.push_back(&argument[0]);
    qzCommandLine::Set(int32_t(m_argv.size()), m_argv.data());
    EXPECT_TRUE(fixture::WriteDemoData(m_boot.m_bin + "/data"));
    m_app.m_clock = qzAppClock{FakeTicks, FakeDelay, FakeSleep};
    Game::InstallHooks();
}

qzDemoGame& qzDemoGame::BootedOnce() {
    static qzDemoGame s_game;
    static const bool s_booted = s_game.RunToSplash();
    EXPECT_TRUE(s_booted) << "the shared game did not boot";
    return s_game;
}

bool qzDemoGame::RunToSplash() {
    m_app.Boot();
    m_app.BeginRun();
    return RunUntilSettled(GAMESTATE_MENU_SPLASH);
}

bool qzDemoGame::RunToState(int32_t state) {
    qzWorldManager::RequestState(kOutType, state, kInType, -1.0f, -1.0f, 0.0f);
    return RunUntilSettled(state);
}

bool qzDemoGame::RunUntilSettled(int32_t state) {
    for (int frame = 0; frame < kFrameBudget; ++frame) {
        m_app.RunFrame();
        if (qzWorldManager::s_currentState == state && !qzWorldManager::IsTransitioning()) return true;
    }
    ADD_FAILURE() << "state " << state << " not reached after " << kFrameBudget << " frames: state "
                  << qzWorldManager::s_currentState << ", transitioning " << qzWorldManager::IsTransitioning();
    return false;
}

void qzDemoGame::Press(const char* action) {
    const int32_t key = qzInput::Get()->GetController(0)->GetBinding(action, true, 0);
    ASSERT_GE(key, 0) << action;
    qzKeyboard::s_rawState[key] = 1.0f;
    m_app.RunFrame();
    qzKeyboard::s_rawState[key] = 0.0f;
    for (int frame = 0; frame < 10; ++frame) m_app.RunFrame();
}

bool qzDemoGame::RunCaptureFrame() {
    if (!qzRenderObjectCapture::RequestCapture()) return false;
    m_app.RunFrame();
    return true;
}

std::vector<unsigned char> qzDemoGame::ReadScreenshot(unsigned* width, unsigned* height) {
    const std::string path = std::string(qzFileReader::GetSaveFolder()) + "/" + qzRenderObjectCapture::kScreenshotFile;
    unsigned char* rgb = nullptr;
    *width = *height = 0;
    if (lodepng_decode24_file(&rgb, width, height, path.c_str()) != 0) return {};
    std::vector<unsigned char> pixels(rgb, rgb + size_t(*width) * *height * 3);
    free(rgb);
    return pixels;
}
