// wfLZ decoding runs over every sprite image and tile layer at load time: output bytes per second.
#include <benchmark/benchmark.h>

#include <vector>

#include "fixture/qzWfLZWriter.h"
#include "qzWfLZ.h"

namespace {
// Sprite-like pixels: runs of one index with a little noise, and rows that repeat the row above.
fixture::Bytes SpriteLikeImage(size_t width, size_t height) {
    fixture::Bytes pixels(width * height);
    uint32_t state = 12345;
    for (size_t y = 0; y < height; ++y) {
        for (size_t x = 0; x < width; ++x) {
            state = state * 1103515245u + 12345u;
            const bool copyAbove = y > 0 && (state >> 28) < 10;
            pixels[y * width + x] = copyAbove ? pixels[(y - 1) * width + x] : uint8_t((x / 8 + (state >> 30)) & 0x0F);
        }
    }
    return pixels;
}
}  // namespace

static void BM_WfLZDecompress(benchmark::State& state) {
    const fixture::Bytes image = SpriteLikeImage(512, 512);
    const fixture::Bytes block = fixture::CompressWfLZ(image);
    std::vector<uint8_t> out(image.size());
    for (auto _ : state) {
        const bool ok = qzWfLZ::Decompress(block.data(), uint32_t(block.size()), out.data(), uint32_t(out.size()));
        benchmark::DoNotOptimize(ok);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(image.size()));
    state.counters["ratio"] = double(image.size()) / double(block.size());
}
BENCHMARK(BM_WfLZDecompress);
