/*
 * Times one raw and one ranged draw per iteration from equally seeded generators; DoNotOptimize
 * keeps the unused results from being discarded.
 */
#include <benchmark/benchmark.h>

#include "qzRandom.h"

static void BM_RandomNext(benchmark::State& state) {
    qzRandom random(1);
    for (auto _ : state) benchmark::DoNotOptimize(random.Next());
}
BENCHMARK(BM_RandomNext);

static void BM_RandomRange(benchmark::State& state) {
    qzRandom random(1);
    for (auto _ : state) benchmark::DoNotOptimize(random.Range(-1.0f, 1.0f));
}
BENCHMARK(BM_RandomRange);
