/*
 * Boots the whole game once inside the benchmark process, on demo data written to a temporary
 * folder, and steps it by hand. The constructor sets drivers, folders, command line and fake clock
 * before Boot, then runs frames to the splash screen. Enter and RunUntil drive the same app
 * afterwards.
 */
#include "qzBenchGame.h"

#include <cstdlib>
#include <filesystem>

#include "fixture/qzFixtureKit.h"
#include "game/Game.h"
#include "tables/GameState.h"
#include "qzBootWorld.h"
#include "qzCommandLine.h"
#include "qzMain.h"
#include "qzRenderDevice.h"
#include "qzWorldManager.h"

namespace {
// At 16 ms a frame, 900 frames are 14.4 s of game time.
constexpr int kFrameBudget = 900;

uint32_t s_now = 0;
// Time moves only when asked for: the first call gives 16, the next 32.
uint32_t FakeTicks() { return s_now += 16; }
void FakeDelay(uint32_t) {}
void FakeSleep(float) {}
}  // namespace

qzBenchGame& qzBenchGame::Get() {
    static qzBenchGame game;
    return game;
}

qzBenchGame::qzBenchGame() {
    // Overwrite 0 keeps a driver already set in the environment.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    setenv("ALSOFT_DRIVERS", "null", 0);
    char tmpl[] = "/tmp/qzbench-stage-XXXXXX";
    const char* root = mkdtemp(tmpl);
    if (!root) return;
    m_root = root;
    setenv("XDG_DATA_HOME", root, 1);
    m_bin = m_root + "/bin";
    if (!fixture::WriteDemoData(GetDataFolder())) return;
    qzBootWorld::SetBaseFolder(m_bin.c_str());
    static char program[] = "amberlattice";
    static char window[] = "-window";
    static char lowRes[] = "-lowres";
    static char* args[] = {program, window, lowRes};
    qzCommandLine::Set(3, args);
    qzApp& app = qzApp::Get();
    app.m_clock = qzAppClock{FakeTicks, FakeDelay, FakeSleep};
    Game::InstallHooks();
    app.Boot();
    app.BeginRun();
    qzRenderDevice::Get()->SetWindowSize(kWindowWidth, kWindowHeight, false);
    m_ready = RunUntil(GAMESTATE_MENU_SPLASH);
}

qzBenchGame::~qzBenchGame() {
    // The constructor can return before Boot, leaving no device and nothing to shut down.
    if (qzRenderDevice::GetIfExists()) qzApp::Get().Shutdown();
    qzBootWorld::SetBaseFolder(nullptr);
    std::error_code ignored;
    if (!m_root.empty()) std::filesystem::remove_all(m_root, ignored);
}

bool qzBenchGame::RunUntil(int32_t state) {
    for (int frame = 0; frame < kFrameBudget; ++frame) {
        qzApp::Get().RunFrame();
        // A matching state number is not enough while the transition still runs.
        if (qzWorldManager::s_currentState == state && !qzWorldManager::IsTransitioning()) return true;
    }
    return false;
}

bool qzBenchGame::Enter(int32_t state) {
    qzWorldManager::RequestState(0, state, 4, -1.0f, -1.0f, 0.0f);
    return RunUntil(state);
}

void qzBenchGame::SetFps(benchmark::State& state) {
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
