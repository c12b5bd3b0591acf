/*
 * Runs the whole game inside a test: it lays out a boot folder, installs a test clock and steps
 * the frames by hand. Construction comes first, because the boot in RunToSplash relies on the
 * data, command line and hooks set there; later state requests and key presses take effect through
 * further frames of the same app. Picture helpers request a screenshot, run one frame and read the
 * file back from the save folder, to compare pixels or measure areas in world units. The sound
 * clock, command line and draw setting belong to the process, so the destructor resets them.
 */
#include "support/qzDemoGame.h"

#include <gtest/gtest.h>
#include <lodepng.h>

#include <algorithm>
#include <cmath>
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
#include "qzLayerManager.h"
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
    // InDataFolder is handed just a file name, so the folder reaches it through this static, which
    // must be set before ChooseEdition runs.
    s_dataFolder = dataFolder;
    const int32_t edition = Game::ChooseEdition(InDataFolder);
    // A failed ASSERT returns from this helper alone; the constructor carries on, with no settings
    // written.
    ASSERT_GE(edition, 0) << "no edition in " << dataFolder;
    // Each step feeds the next: the edition gives the title, the title the save folder, and the
    // save folder the path the settings are written to.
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
    // These pointers lead into the strings of m_arguments, so that vector must not grow or change
    // once they are taken.
    for (std::string& argument : m_arguments) m_argv.push_back(&argument[0]);
    qzCommandLine::Set(int32_t(m_argv.size()), m_argv.data());
    s_lineOwner = this;
    EXPECT_TRUE(qzWriteDemoData(m_boot.m_bin + "/data"));
    if (window == Window::kBaseSize) WriteBaseSizeSettings(m_boot.m_bin + "/data");
    m_app.m_clock = qzAppClock{FakeTicks, FakeDelay, FakeSleep};
    // Sounds end by the same clock, so that a run does not depend on how fast its frames go.
    qzSoundManager::SetClock(FakeNow);
    Game::InstallHooks();
    // Stored inverted, and inverted again in the destructor; it has to be read before the next
    // line overwrites the setting.
    m_drewEveryFrame = !qzRenderDevice::GetDrawCapturesOnly();
    qzRenderDevice::SetDrawCapturesOnly(true);
}

qzDemoGame::~qzDemoGame() {
    qzRenderDevice::SetDrawCapturesOnly(!m_drewEveryFrame);
    qzSoundManager::SetClock(nullptr);
    // A game constructed later has put its own arguments in the command line, and clearing them
    // here would take them from it. This early return skips whatever follows, so unconditional
    // cleanup belongs above it.
    if (s_lineOwner != this) return;
    qzCommandLine::Set(0, nullptr);
    s_lineOwner = nullptr;
}

qzDemoGame& qzDemoGame::BootedOnce() {
    static qzDemoGame s_game;
    // A function-local static runs its initialiser once, so a failed boot is not retried: every
    // later call reports the same failure.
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
        // Both conditions are needed, since the state can already be current while its transition
        // still runs. The check follows RunFrame, so a request made just before the call gets at
        // least one frame.
        if (qzWorldManager::s_currentState == state && !qzWorldManager::IsTransitioning()) return true;
    }
    ADD_FAILURE() << "state " << state << " not reached after " << kFrameBudget << " frames: state "
                  << qzWorldManager::s_currentState << ", transitioning " << qzWorldManager::IsTransitioning();
    return false;
}

void qzDemoGame::Press(const char* action) {
    const int32_t key = qzInput::Get()->GetController(0)->GetBinding(action, true, 0);
    // A negative key means no usable binding, and stopping here keeps it from indexing the raw key
    // array.
    ASSERT_GE(key, 0) << action;
    qzKeyboard::s_rawState[key] = 1.0f;
    m_app.RunFrame();
    qzKeyboard::s_rawState[key] = 0.0f;
    // The key is already up, so these frames let the game see the release and act on the press
    // before the caller looks.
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
    // Steps over whole r g b triples and stops at the shorter picture, so an empty one gives 0. A
    // pixel counts once however many channels differ: (1,2,3)(4,5,6) against (1,2,3)(4,9,9) gives
    // 1.
    for (size_t i = 0; i + 2 < a.size() && i + 2 < b.size(); i += 3) {
        n += a[i] != b[i] || a[i + 1] != b[i + 1] || a[i + 2] != b[i + 2];
    }
    return n;
}

qzDemoGame::ViewPicture qzDemoGame::CaptureView(const qzBox& view) {
    ViewPicture picture;
    EXPECT_TRUE(RunCaptureFrame());
    picture.rgb = ReadScreenshot(&picture.width, &picture.height);
    picture.view = view;
    return picture;
}

float qzDemoGame::SeenArea(qzLayerManager& layers, const qzBox& view, const qzBox& box) {
    std::vector<bool> shown;
    for (int32_t i = 0; i < layers.GetLayerCount(); ++i) {
        // Visibility is remembered per layer, so layers that were hidden before the call stay
        // hidden when it is restored.
        shown.push_back(layers.IsLayerVisible(i));
        layers.SetLayerVisible(i, false);
    }
    const ViewPicture bare = CaptureView(view);
    for (int32_t i = 0; i < layers.GetLayerCount(); ++i) layers.SetLayerVisible(i, shown[size_t(i)]);
    // Checked after the layers are restored, so a failed capture does not leave them hidden, and
    // before At, which needs a non-empty picture.
    if (bare.rgb.empty()) return 0.0f;
    unsigned char colour[3];
    std::copy_n(bare.At(box.m_centre.x, box.m_centre.y), 3, colour);
    return CaptureView(view).AreaNear(box, colour, 12);
}

const unsigned char* qzDemoGame::ViewPicture::At(float x, float y) const {
    const float u = (x - (view.m_centre.x - view.m_halfExtents.x)) / (2.0f * view.m_halfExtents.x);
    // World y grows upwards while rows count from the top, so v is measured down from the view's
    // upper edge. With a view centred on 0,0, half extents 200 by 120 and a 400 x 240 picture, the
    // point 0,0 falls on column 200, row 120; x = 200 would give column 400 and is clamped to 399.
    const float v = ((view.m_centre.y + view.m_halfExtents.y) - y) / (2.0f * view.m_halfExtents.y);
    const unsigned column = std::min(width - 1, unsigned(std::max(0.0f, u * float(width))));
    const unsigned row = std::min(height - 1, unsigned(std::max(0.0f, v * float(height))));
    return &rgb[(size_t(row) * width + column) * 3];
}

float qzDemoGame::ViewPicture::AreaNear(const qzBox& box, const unsigned char colour[3], int slack) const {
    if (rgb.empty()) return 0.0f;
    const float left = view.m_centre.x - view.m_halfExtents.x, top = view.m_centre.y + view.m_halfExtents.y;
    // Pixels per world unit on each axis: 800 columns across a half extent of 200 give 2.
    const float perX = float(width) / (2.0f * view.m_halfExtents.x), perY = float(height) / (2.0f * view.m_halfExtents.y);
    size_t near = 0;
    for (unsigned row = 0; row < height; ++row) {
        // The half pixel tests the row's centre, so a pixel partly inside the box counts whole or
        // not at all; a centre exactly on the edge counts.
        if (std::fabs(top - (float(row) + 0.5f) / perY - box.m_centre.y) > box.m_halfExtents.y) continue;
        for (unsigned column = 0; column < width; ++column) {
            if (std::fabs(left + (float(column) + 0.5f) / perX - box.m_centre.x) > box.m_halfExtents.x) continue;
            const unsigned char* p = &rgb[(size_t(row) * width + column) * 3];
            bool match = true;
            for (int i = 0; i < 3; ++i) match = match && std::abs(int(p[i]) - int(colour[i])) <= slack;
            near += match;
        }
    }
    // One pixel covers 1 / (perX * perY) square units: at 2 pixels per unit on both axes, 100
    // matches make 25.
    return float(near) / (perX * perY);
}

std::vector<unsigned char> qzDemoGame::ReadScreenshot(unsigned* width, unsigned* height) {
    const std::string path = std::string(qzFileReader::GetSaveFolder()) + "/" + qzRenderObjectCapture::kScreenshotFile;
    unsigned char* rgb = nullptr;
    *width = *height = 0;
    if (lodepng_decode24_file(&rgb, width, height, path.c_str()) != 0) return {};
    std::vector<unsigned char> pixels(rgb, rgb + size_t(*width) * *height * 3);
    // The decoder allocates this buffer with malloc by default and leaves it to the caller, so it
    // is released once the pixels are copied.
    free(rgb);
    return pixels;
}
