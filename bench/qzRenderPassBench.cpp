// One frame's render path: every pass into a 400 x 240 low-resolution target ("lowres"), a screen of shapes
// over it, and the post-scale onto a 1280 x 720 window, on Mesa's software renderer. The "fps" counter is
// frames per second. The off-screen video driver keeps the window surface at its first size (the 1024 x 768
// desktop at most), so of the 1280 x 720 picture the part inside that surface is written.
#include <GLES2/gl2.h>
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>

#include "qzBox.h"
#include "qzCommandLine.h"
#include "qzFileReader.h"
#include "qzRenderDevice.h"
#include "qzRenderPass.h"
#include "qzShapeDraw.h"

namespace {
constexpr int kWindowWidth = 1280;
constexpr int kWindowHeight = 720;
constexpr uint32_t kShapeBoxes = 100;

void RenderFrame(benchmark::State& state) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    char tmpl[] = "/tmp/qzbench-render-XXXXXX";
    const char* root = mkdtemp(tmpl);
    if (!root || SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        state.SkipWithError("no video");
        return;
    }
    setenv("XDG_DATA_HOME", root, 1);
    qzFileReader::SetSaveFolderTitle("Render Bench");
    qzFileReader::InitSaveFolder();
    static char program[] = "qz_bench";
    static char window[] = "-window";
    static char lowRes[] = "-lowres";
    static char* args[] = {program, window, lowRes};
    qzCommandLine::Set(3, args);

    qzRenderDevice* device = new qzRenderDevice();
    device->Init();
    device->SetBorderMode(false);
    device->SetWindowSize(kWindowWidth, kWindowHeight, false);
    {
        // Boxes of 4 x 2.4 units tile the 40 x 24 unit screen, each a colour of its own.
        qzShapeDraw shapes(qzRenderPass::Get(qzRenderPass::kPass_Screen), kShapeBoxes * 2, 0);
        for (auto _ : state) {
            for (uint32_t i = 0; i < kShapeBoxes; ++i) {
                qzBox box;
                box.Set(qzVec3(-18.0f + float(i % 10) * 4.0f, -10.8f + float(i / 10) * 2.4f, 0.0f), 2.0f, 1.2f, 0.0f);
                shapes.DrawBox(box, 0x80000000u | (i * 0x020406u), true);
            }
            shapes.Update(1.0f / 60.0f);
            device->Render(1.0f / 60.0f);
            device->Present();
            glFinish();
        }
    }
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    delete device;
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
}
}  // namespace

BENCHMARK(RenderFrame)->Unit(benchmark::kMillisecond)->UseRealTime();
