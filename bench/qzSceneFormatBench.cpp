// Loading a node-tree file is meant to cost one read and one pass over its pointers; the check before the
// fix-up adds a second pass. Both against a plain copy of the same bytes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "fixture/qzSceneWriter.h"
#include "qzSceneFormat.h"

namespace {
// A bank-like tree: 64 sequences of 32 frames, each frame with a rectangle property and a named pointer.
fixture::Bytes BankLikeFile() {
    fixture::SceneNode bank{13, fixture::SceneFields({64, 0, 0, 0}), {{0x20, fixture::Bytes(8 + 64 * 4, 1)}}, {}};
    for (int s = 0; s < 64; ++s) {
        fixture::SceneNode sequence{9, {}, {{0x10, fixture::Bytes{'s', 'e', 'q', 0}}}, {}};
        for (int f = 0; f < 32; ++f) {
            fixture::SceneNode rect{7, fixture::SceneFields({1, 2, 3, 4, 5, 6, 7}), {}, {}};
            sequence.children.push_back(fixture::SceneNode{8, fixture::SceneFields({uint32_t(f)}),
                                                           {{0x18, fixture::Bytes(16, 2)}}, {rect}});
        }
        bank.children.push_back(sequence);
    }
    return fixture::WriteScene(bank);
}
}  // namespace

static void BM_SceneCopyOnly(benchmark::State& state) {
    const fixture::Bytes file = BankLikeFile();
    std::vector<uint32_t> buffer((file.size() + 3) / 4);
    for (auto _ : state) {
        memcpy(buffer.data(), file.data(), file.size());
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(file.size()));
}
BENCHMARK(BM_SceneCopyOnly);

static void BM_SceneCopyAndFixup(benchmark::State& state) {
    const fixture::Bytes file = BankLikeFile();
    std::vector<uint32_t> buffer((file.size() + 3) / 4);
    for (auto _ : state) {
        memcpy(buffer.data(), file.data(), file.size());
        benchmark::DoNotOptimize(qzSceneFormat::FixupFile(buffer.data(), uint32_t(file.size()), "bench.anb"));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(file.size()));
    state.counters["nodes"] = 1 + 64 + 64 * 32 * 2;
}
BENCHMARK(BM_SceneCopyAndFixup);
