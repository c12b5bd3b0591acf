#include "support/qzDemoGame.h"

#include <gtest/gtest.h>
#include <lodepng.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "fixture/qzFixtureKit.h"
#include "fixture/qzSettingsWriter.h"
#include "game/Game.h"
#include "tables/GameState.h"
#include "qzCommandLine.h"
#include "qzController.h"
#include "qzFileReader.h"
#include "qzInput.h"
#include "qzKeyboard.h"
#include "qzMain.h"
#include "qzRenderDevice.h"
#include "qzRenderObjectCapture.h"
#include "qzSoundManager.h"
#include "qzWorldManager.h"
#include "support/qzDemoData.h"

namespace {
// In a real window a frame lasts its real time, which can be far below a sixtieth of a second: the budget is
// generous, and a settled state ends the wait at once.
constexpr int kFrameBudget = 6000;
// The developer menu's transition pair.
constexpr int32_t kOutType = 0;
constexpr int32_t kInType = 4;

// The data folder the edition is chosen from, for a file test without a context.
std::string s_dataFolder;
bool InDataFolder(const char* name) { return std::filesystem::exists(s_dataFolder + "/" + name); }

// "render.bin" in the save folder the boot will choose: the edition's title decides it.
void WriteBaseSizeSettings(const std::string& dataFolder) {
    s_dataFolder = dataFolder;
    const int32_t edition = Game::ChooseEdition(InDataFolder);
    ASSERT_GE(edition, 0) << "no edition in " << dataFolder;
    Game::SetEdition(edition);
    qzFileReader::SetSaveFolderTitle(Game::GetSaveFolderTitle());
    qzFileReader::InitSaveFolder();
    const int32_t mode = qzRenderDevice::kWindowMode_Window;
    const fixture::Bytes settings = fixture::WriteSettings(
        {{"version", std::to_string(qzRenderDevice::kVideoSettingsVersion)},
         {"width", std::to_string(qzRenderDevice::kBaseRenderWidth)},
         {"height", std::to_string(qzRenderDevice::kBaseRenderHeight)},
         {"fullscreen", std::to_string(mode)}});
    std::ofstream(std::string(qzFileReader::GetSaveFolder()) + "/" + qzRenderDevice::kVideoSettingsFile,
                  std::ios::binary)
        .write(reinterpret_cast<const char*>(settings.data()), std::streamsize(settings.size()));
}

uint32_t s_now = 0;
uint32_t FakeTicks() { return s_now += 16; }
uint32_t FakeNow() { return s_now; }
void FakeDelay(uint32_t) {}
void FakeSleep(float) {}
}  // namespace

qzDemoGame::qzDemoGame(const std::vector<std::string>& switches, Window window) : m_app(qzApp::Get()), m_window(window) {
    m_arguments = {"amberlattice"};
    m_arguments.insert(m_arguments.end(), switches.begin(), switches.end());
    for (std::string& argument : m_arguments) m_argv.push_back(&argument[0]);
    qzCommandLine::Set(int32_t(m_argv.size()), m_argv.data());
    s_lineOwner = this;
    EXPECT_TRUE(qzWriteDemoData(m_boot.m_bin + "/data"));
    if (window == Window::kBaseSize) WriteBaseSizeSettings(m_boot.m_bin + "/data");
    m_app.m_clock = qzAppClock{FakeTicks, FakeDelay, FakeSleep};
    // Sounds end by the same clock, so that a run does not depend on how fast its frames go.
    qzSoundManager::SetClock(FakeNow);
    Game::InstallHooks();
    m_drewEveryFrame = !qzRenderDevice::GetDrawCapturesOnly();
    qzRenderDevice::SetDrawCapturesOnly(true);
}

qzDemoGame::~qzDemoGame() {
    qzRenderDevice::SetDrawCapturesOnly(!m_drewEveryFrame);
    qzSoundManager::SetClock(nullptr);
    if (s_lineOwner != this) return;
    qzCommandLine::Set(0, nullptr);
    s_lineOwner = nullptr;
}

qzDemoGame& qzDemoGame::BootedOnce() {
    static qzDemoGame s_game;
    static const bool s_booted = s_game.RunToSplash();
    EXPECT_TRUE(s_booted) << "the shared game did not boot";
    return s_game;
}

bool qzDemoGame::RunToSplash() {
    // An earlier game's shutdown in this process left its quit request, which keeps the new game's threads from
    // loading what the splash waits for.
    qzApp::s_quitRequest = 0;
    m_app.Boot();
    // Settings written where the boot did not look would cost every frame four times its time, silently.
    const qzRenderDevice* device = qzRenderDevice::GetIfExists();
    if (m_window == Window::kBaseSize && device) {
        EXPECT_EQ(device->GetBackBufferWidth(), qzRenderDevice::kBaseRenderWidth) << "the base-size window";
        EXPECT_EQ(device->GetBackBufferHeight(), qzRenderDevice::kBaseRenderHeight) << "the base-size window";
    }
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

std::vector<unsigned char> qzDemoGame::Capture() {
    unsigned width = 0, height = 0;
    EXPECT_TRUE(RunCaptureFrame());
    return ReadScreenshot(&width, &height);
}

size_t qzDemoGame::ChangedPixels(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b) {
    size_t n = 0;
    for (size_t i = 0; i + 2 < a.size() && i + 2 < b.size(); i += 3) {
        n += a[i] != b[i] || a[i + 1] != b[i + 1] || a[i + 2] != b[i + 2];
    }
    return n;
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
