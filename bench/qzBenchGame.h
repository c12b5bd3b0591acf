#pragma once
// The game on the demo data for the stage benchmarks: booted once in the process on the first Get, on the
// off-screen video driver with a fake clock of 16 ms a frame, in a 1280 x 720 window rendering at 400 x 240
// ("-lowres"), and shut down at exit (the game boots once per process). Benchmarks register in the order of
// their files, so the stage files (qzStage*Bench.cpp) come after the render-path benchmark of
// qzRenderPassBench.cpp, whose own device must be gone before the game's exists.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

class qzBenchGame {
public:
    static constexpr int kWindowWidth = 1280;
    static constexpr int kWindowHeight = 720;
    static constexpr float kStep = 1.0f / 60.0f;

    static qzBenchGame& Get();
    // Booted to the splash screen.
    bool IsReady() const { return m_ready; }
    // The folder holding the demo data ("<bin>/data") and the stand-in executable folder above it.
    const std::string& GetBinFolder() const { return m_bin; }
    std::string GetDataFolder() const { return m_bin + "/data"; }

    // Runs frames until the state is current with its transition done; false when the frame budget runs out.
    static bool RunUntil(int32_t state);
    // Requests the state as the developer menu does and runs until it settles.
    static bool Enter(int32_t state);

    // The "fps" counter: iterations per second.
    static void SetFps(benchmark::State& state);

private:
    qzBenchGame();
    ~qzBenchGame();

    std::string m_root;
    std::string m_bin;
    bool m_ready = false;
};
