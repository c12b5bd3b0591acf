// Loading a 64 MiB pack (read, check, relocate, register) against a plain whole-file read of the same file.
// The "vs_plain_read" counter is the pack load's time over the plain read's.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "fixture/qzPakWriter.h"
#include "qzFilePak.h"
#include "qzFileReader.h"

namespace {
constexpr uint32_t kEntryCount = 1024;
constexpr uint32_t kEntryBytes = 64 * 1024;  // 1024 x 64 KiB = 64 MiB of entry data

const std::string& BenchPak() {
    static const std::string path = [] {
        std::vector<fixture::PakEntry> entries(kEntryCount);
        for (uint32_t i = 0; i < kEntryCount; ++i) {
            entries[i].path = "bench/entry" + std::to_string(i) + ".bin";
            entries[i].data.assign(kEntryBytes, uint8_t(i));
            entries[i].preloadKind = int32_t(i % 3);
        }
        const std::string file = "/tmp/qzbench_" + std::to_string(getpid()) + ".pak";
        fixture::WriteFile(file, fixture::WritePak(entries));
        static const struct Remover {
            std::string file;
            ~Remover() { std::remove(file.c_str()); }
        } remover{file};
        return file;
    }();
    return path;
}

double SecondsOf(void (*step)(const char*), const char* path, int repeats) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < repeats; ++i) step(path);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / repeats;
}

void PlainRead(const char* path) {
    qzFileReader reader;
    benchmark::DoNotOptimize(reader.ReadAll(path));
    reader.FreeReadAll();
}

void PakLoad(const char* path) { qzFilePak::Unload(qzFilePak::Load(path)); }
}  // namespace

static void BM_PlainRead64MiB(benchmark::State& state) {
    const char* path = BenchPak().c_str();
    for (auto _ : state) PlainRead(path);
    state.SetBytesProcessed(int64_t(state.iterations()) * kEntryCount * kEntryBytes);
}
BENCHMARK(BM_PlainRead64MiB)->Unit(benchmark::kMillisecond);

static void BM_PakLoad64MiB(benchmark::State& state) {
    const char* path = BenchPak().c_str();
    const double plain = SecondsOf(&PlainRead, path, 3);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) PakLoad(path);
    const double load =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / double(state.iterations());
    state.SetBytesProcessed(int64_t(state.iterations()) * kEntryCount * kEntryBytes);
    state.counters["vs_plain_read"] = load / plain;
}
BENCHMARK(BM_PakLoad64MiB)->Unit(benchmark::kMillisecond);
