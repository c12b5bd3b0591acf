// Loading a 64 MiB pack (read, check, relocate, register) against a plain whole-file read of the same file.
// Both sides are timed alike: alternating within one loop, in this thread's CPU time, with the "vs_plain_read"
// counter the ratio of their medians. Both read into a reused heap buffer: a fresh 64 MiB
// mapping per read would time the kernel's page faults, not the load.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "fixture/qzPakWriter.h"
#include "qzFilePak.h"
#include "qzFileReader.h"

namespace {
constexpr uint32_t kEntryCount = 1024;
constexpr uint32_t kEntryBytes = 64 * 1024;  // 1024 x 64 KiB = 64 MiB of entry data
constexpr int kRounds = 100;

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

// Large blocks come from the heap and stay there while this lives, so each read reuses the last one's pages.
struct ReusedHeapBuffers {
    ReusedHeapBuffers() {
        mallopt(M_MMAP_MAX, 0);
        mallopt(M_TRIM_THRESHOLD, 1 << 30);
    }
    ~ReusedHeapBuffers() {
        mallopt(M_MMAP_MAX, 65536);  // glibc's defaults
        mallopt(M_TRIM_THRESHOLD, 128 * 1024);
        malloc_trim(0);
    }
};

// This thread's CPU time, the read's copy in the kernel included: on a busy machine, wall time would also count
// the turns of other processes.
double ThreadSeconds() {
    timespec now;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

double SecondsOf(void (*step)(const char*), const char* path) {
    const double start = ThreadSeconds();
    step(path);
    return ThreadSeconds() - start;
}

double Median(std::vector<double> values) {
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
}

void PlainRead(const char* path) {
    qzFileReader reader;
    benchmark::DoNotOptimize(reader.ReadAll(path));
    reader.FreeReadAll();
}

void PakLoad(const char* path) { qzFilePak::Unload(qzFilePak::Load(path)); }
}  // namespace

static void BM_PakLoad64MiB(benchmark::State& state) {
    const char* path = BenchPak().c_str();
    const ReusedHeapBuffers reuse;
    PlainRead(path);  // warms the page cache and the heap
    PakLoad(path);
    std::vector<double> plain, load;
    for (auto _ : state) {
        // Alternate which side goes first, so neither always follows the other's cache state.
        const bool plainFirst = plain.size() % 2 == 0;
        if (plainFirst) plain.push_back(SecondsOf(&PlainRead, path));
        load.push_back(SecondsOf(&PakLoad, path));
        if (!plainFirst) plain.push_back(SecondsOf(&PlainRead, path));
        state.SetIterationTime(load.back());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kEntryCount * kEntryBytes);
    state.counters["plain_ms"] = Median(plain) * 1e3;
    state.counters["load_ms"] = Median(load) * 1e3;
    state.counters["vs_plain_read"] = Median(load) / Median(plain);
}
BENCHMARK(BM_PakLoad64MiB)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(kRounds);
