// The demo stage headless, as frames per second: the whole game booted on the demo data and put into the
// simple gym with its layers, collision view, sprite and text (the demo's picture), then either updated
// alone (worlds, environment, physics, layers, animation) or updated and rendered (400 x 240 scaled to a
// 1280 x 720 window on Mesa's software renderer), beside an empty frame of the same device set-up. The
// "fps" counter is frames per second.
#include <GLES2/gl2.h>
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "fixture/qzFixtureKit.h"
#include "stage/DemoStage.h"
#include "game/Game.h"
#include "tables/GameState.h"
#include "stage/tqEnv.h"
#include "stage/tqWorld.h"
#include "qzBootWorld.h"
#include "qzCommandLine.h"
#include "qzFileReader.h"
#include "qzMain.h"
#include "qzRenderDevice.h"
#include "qzWorldManager.h"

namespace {
constexpr int kWindowWidth = 1280;
constexpr int kWindowHeight = 720;
constexpr float kStep = 1.0f / 60.0f;
constexpr int kFrameBudget = 900;

uint32_t s_now = 0;
uint32_t FakeTicks() { return s_now += 16; }
void FakeDelay(uint32_t) {}
void FakeSleep(float) {}

// The game on the demo data, booted once for every benchmark of this file and shut down at exit (the game
// boots once per process). Benchmarks register in the order of their files, so this file's come after the
// render-path benchmark of qzRenderPassBench.cpp, whose own device must be gone before the game's exists.
class DemoGame {
public:
    static DemoGame& Get() {
        static DemoGame game;
        return game;
    }
    bool IsReady() const { return m_ready; }

private:
    DemoGame() {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        setenv("ALSOFT_DRIVERS", "null", 0);
        char tmpl[] = "/tmp/qzbench-stage-XXXXXX";
        const char* root = mkdtemp(tmpl);
        if (!root) return;
        m_root = root;
        setenv("XDG_DATA_HOME", root, 1);
        const std::string bin = m_root + "/bin";
        if (!fixture::WriteDemoData(bin + "/data")) return;
        qzBootWorld::SetBaseFolder(bin.c_str());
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
        if (!RunUntil(GAMESTATE_MENU_SPLASH)) return;
        qzWorldManager::RequestState(0, GAMESTATE_SIMPLE_GYM, 4, -1.0f, -1.0f, 0.0f);
        if (!RunUntil(GAMESTATE_SIMPLE_GYM)) return;
        tqWorld* world = tqWorld::Get();
        DemoStage::Attach(world->m_pEnv, world->GetLevelPath());
        app.RunFrame();
        m_ready = true;
    }
    ~DemoGame() {
        if (qzRenderDevice::GetIfExists()) qzApp::Get().Shutdown();
        qzBootWorld::SetBaseFolder(nullptr);
        std::error_code ignored;
        if (!m_root.empty()) std::filesystem::remove_all(m_root, ignored);
    }
    static bool RunUntil(int32_t state) {
        for (int frame = 0; frame < kFrameBudget; ++frame) {
            qzApp::Get().RunFrame();
            if (qzWorldManager::s_currentState == state && !qzWorldManager::IsTransitioning()) return true;
        }
        return false;
    }

    std::string m_root;
    bool m_ready = false;
};

void SetFps(benchmark::State& state) {
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

// The render path with nothing in the world: the clear, the post-scale, the present.
void DemoStage_EmptyFrame(benchmark::State& state) {
    DemoGame& game = DemoGame::Get();
    if (!game.IsReady()) {
        state.SkipWithError("the demo stage was not reached");
        return;
    }
    // The stage's world stays, but updates and draws nothing while it is paused behind the empty frame: the
    // device renders the passes as they stand with the stage's objects taken out.
    qzWorldManager::DestroyWorlds();
    qzRenderDevice* device = qzRenderDevice::Get();
    for (auto _ : state) {
        device->Render(kStep);
        device->Present();
        glFinish();
    }
    SetFps(state);
}

void DemoStage_Update(benchmark::State& state) {
    if (!DemoGame::Get().IsReady()) {
        state.SkipWithError("the demo stage was not reached");
        return;
    }
    for (auto _ : state) qzWorldManager::Update(kStep);
    SetFps(state);
}

void DemoStage_UpdateAndRender(benchmark::State& state) {
    if (!DemoGame::Get().IsReady()) {
        state.SkipWithError("the demo stage was not reached");
        return;
    }
    qzRenderDevice* device = qzRenderDevice::Get();
    for (auto _ : state) {
        qzWorldManager::Update(kStep);
        device->Render(kStep);
        device->Present();
        glFinish();
    }
    SetFps(state);
}
}  // namespace

BENCHMARK(DemoStage_Update)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(DemoStage_UpdateAndRender)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(DemoStage_EmptyFrame)->Unit(benchmark::kMillisecond)->UseRealTime();
