// The demo stage headless, as frames per second: the whole game booted on the demo data and put into the
// simple gym with its layers, collision view, sprite and text (the demo's picture), then either updated
// alone (worlds, environment, physics, layers, animation) or updated and rendered (400 x 240 scaled to a
// 1280 x 720 window on Mesa's software renderer), beside an empty frame of the same device set-up. The
// "fps" counter is frames per second.
#include <GLES2/gl2.h>
#include <SDL.h>
#include <benchmark/benchmark.h>

#include "stage/DemoStage.h"
#include "tables/GameState.h"
#include "stage/tqEnv.h"
#include "stage/tqWorld.h"
#include "qzBenchGame.h"
#include "qzMain.h"
#include "qzRenderDevice.h"
#include "qzWorldManager.h"

namespace {
constexpr float kStep = qzBenchGame::kStep;

// The simple gym with the demo stage attached, entered once: the empty frame below takes the world out.
bool EnterDemoStage() {
    static bool s_entered = false;
    if (s_entered) return true;
    if (!qzBenchGame::Get().IsReady() || !qzBenchGame::Enter(GAMESTATE_SIMPLE_GYM)) return false;
    tqWorld* world = tqWorld::Get();
    DemoStage::Attach(world->m_pEnv, world->GetLevelPath());
    qzApp::Get().RunFrame();
    s_entered = true;
    return true;
}

// The render path with nothing in the world: the clear, the post-scale, the present.
void DemoStage_EmptyFrame(benchmark::State& state) {
    if (!EnterDemoStage()) {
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
    qzBenchGame::SetFps(state);
}

void DemoStage_Update(benchmark::State& state) {
    if (!EnterDemoStage()) {
        state.SkipWithError("the demo stage was not reached");
        return;
    }
    for (auto _ : state) qzWorldManager::Update(kStep);
    qzBenchGame::SetFps(state);
}

void DemoStage_UpdateAndRender(benchmark::State& state) {
    if (!EnterDemoStage()) {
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
    qzBenchGame::SetFps(state);
}
}  // namespace

BENCHMARK(DemoStage_Update)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(DemoStage_UpdateAndRender)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(DemoStage_EmptyFrame)->Unit(benchmark::kMillisecond)->UseRealTime();
