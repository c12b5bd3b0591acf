#include <benchmark/benchmark.h>

#include <vector>

#include "qzHashString.h"

// Argument: bytes per call (16 for a typical name, 4096 for a block). The unaligned form starts one byte in.
static void HashBytes(benchmark::State& state, size_t offset) {
    const size_t length = static_cast<size_t>(state.range(0));
    std::vector<char> data(length + offset, 'a');
    for (auto _ : state) benchmark::DoNotOptimize(qzHashString(data.data() + offset, length));
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

static void BM_HashString(benchmark::State& state) { HashBytes(state, 0); }
BENCHMARK(BM_HashString)->Arg(16)->Arg(4096);

static void BM_HashStringUnaligned(benchmark::State& state) { HashBytes(state, 1); }
BENCHMARK(BM_HashStringUnaligned)->Arg(16)->Arg(4096);
