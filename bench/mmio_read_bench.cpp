// A hardware register read through the bus, against the lock it takes.
#include <benchmark/benchmark.h>

#include <mutex>

#include "hw/hw_lock.h"
#include "runtime/ppc_interface.h"

namespace {

// Two loops time a four-byte and a two-byte bus read; the third locks and unlocks g_hw by itself,
// giving a figure to set beside them.
void BM_MmioRead_Storage(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(ppc_mmio_read(0xCC004000, 4));
}
BENCHMARK(BM_MmioRead_Storage);

void BM_MmioRead_VideoRegister(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(ppc_mmio_read(0xCC002030, 2));
}
BENCHMARK(BM_MmioRead_VideoRegister);

void BM_RecursiveMutex_Baseline(benchmark::State& state) {
    for (auto _ : state) {
        g_hw.lock();
        // Keeps the compiler from moving memory accesses across the point where the lock is held.
        benchmark::ClobberMemory();
        g_hw.unlock();
    }
}
BENCHMARK(BM_RecursiveMutex_Baseline);

}  // namespace

BENCHMARK_MAIN();
