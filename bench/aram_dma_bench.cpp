// An ARAM DMA of 64 KiB from main memory, started through the DSP registers,
// against a plain memcpy of the same bytes.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "hw/audio_dsp.h"
#include "runtime/console.h"
#include "runtime/guest_memory.h"
#include "runtime/module.h"

namespace {

constexpr uint32_t kBytes = 64 * 1024;
constexpr uint32_t kMain = 0x00100000;  // physical addresses
constexpr uint32_t kAram = 0x00200000;

// Has static storage because g_ppc_module keeps its address after init_once returns.
PPCModule no_hooks{};

void init_once() {
    // The static initializer runs once per process, however often the benchmarks are entered; a
    // failed mem_init leaves it false, and the check below aborts.
    static const bool ready = [] {
        if (!mem_init()) return false;
        g_gamecube = 1;
        g_ppc_module = &no_hooks;
        dsp_init();
        return true;
    }();
    if (!ready) std::abort();
}

void BM_AramDma_64KiB(benchmark::State& state) {
    init_once();
    for (auto _ : state) {
        dsp_write(0x20, kMain >> 16);
        dsp_write(0x22, kMain & 0xFFFF);
        dsp_write(0x24, kAram >> 16);
        dsp_write(0x26, kAram & 0xFFFF);
        dsp_write(0x28, kBytes >> 16);  // main memory to ARAM
        // kBytes is 0x10000, so 0x28 gets 1 and this gets 0. The low half of the count goes last
        // because writing it starts the transfer, with both addresses already set.
        dsp_write(0x2A, kBytes & 0xFFFF);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kBytes);
}
BENCHMARK(BM_AramDma_64KiB);

void BM_Memcpy_64KiB_Baseline(benchmark::State& state) {
    init_once();
    // Allocated and zeroed outside the loop, so only the copy is timed.
    std::vector<uint8_t> destination(kBytes);
    for (auto _ : state) {
        std::memcpy(destination.data(), g_mem + kMem1Base + kMain, kBytes);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kBytes);
}
BENCHMARK(BM_Memcpy_64KiB_Baseline);

}  // namespace

BENCHMARK_MAIN();
