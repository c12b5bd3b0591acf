#include <benchmark/benchmark.h>

#include <vector>

#include "qzHashString.h"

static void BM_HashString(benchmark::State& state) {
    std::vector<char> data(static_cast<size_t>(state.range(0)), 'a');
    for (auto _ : state) benchmark::DoNotOptimize(qzHashString(data.data(), data.size()));
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_HashString)->Arg(16)->Arg(4096);
