// A 1 MiB disc read that spans two files, against the two preads it must cost.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "boot/disc.h"
#include "sample/disc/disc_builder.h"

namespace {

constexpr size_t kFileSize = 1 << 20;
constexpr size_t kReadSize = 1 << 20;
// Must not exceed kFileSize, or the read would start before the first file and run past the
// second; kReadSize must stay even for two halves to fill the buffer.
constexpr size_t kHalf = kReadSize / 2;

// Two adjacent 1 MiB files; the read covers the second half of the first and
// the first half of the second.
struct TwoFileDisc {
    ScratchDir dir;
    DiscLayout layout;
    uint64_t read_offset = 0;

    TwoFileDisc() {
        DiscSpec spec;
        spec.dol.sections = {{0x80004000, std::vector<uint8_t>(0x100, 1), true}};
        spec.dol.entry = 0x80004000;
        spec.files = {{"one.bin", std::vector<uint8_t>(kFileSize, 0x11)},
                      {"two.bin", std::vector<uint8_t>(kFileSize, 0x22)}};
        std::string error;
        if (!build_disc_directory(dir.path(), spec, &error, &layout) || !disc_open(dir.path())) {
            fprintf(stderr, "cannot build the benchmark disc: %s\n", error.c_str());
            std::exit(1);
        }
        // With 1 MiB files and a 512 KiB half, the read starts 524288 bytes into one.bin and ends
        // 524288 bytes into two.bin.
        read_offset = layout.file_offsets["one.bin"] + kFileSize - kHalf;
        // A gap between the files would put other disc bytes inside the range, and the two preads
        // of the baseline would no longer match it.
        if (layout.file_offsets["two.bin"] != layout.file_offsets["one.bin"] + kFileSize) std::exit(1);
    }
};

// Built on first use and shared by both benchmarks, so the disc is written and opened once,
// outside the timed loops.
TwoFileDisc& disc() {
    static TwoFileDisc d;
    return d;
}

void BM_DiscRead_SpanningTwoFiles(benchmark::State& state) {
    TwoFileDisc& d = disc();
    std::vector<uint8_t> buffer(kReadSize);
    for (auto _ : state) {
        disc_read(d.read_offset, buffer.data(), buffer.size());
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kReadSize));
}
BENCHMARK(BM_DiscRead_SpanningTwoFiles);

void BM_Pread_Baseline(benchmark::State& state) {
    TwoFileDisc& d = disc();
    // Opened before the loop, so that the baseline times the preads alone.
    const int one = open((d.dir.path() + "/files/one.bin").c_str(), O_RDONLY);
    const int two = open((d.dir.path() + "/files/two.bin").c_str(), O_RDONLY);
    if (one < 0 || two < 0) {
        state.SkipWithError("cannot open the disc files");
        return;
    }
    std::vector<uint8_t> buffer(kReadSize);
    for (auto _ : state) {
        // The same bytes as the spanning read: the tail of one.bin fills the buffer's first half,
        // the head of two.bin its second.
        benchmark::DoNotOptimize(pread(one, buffer.data(), kHalf, off_t(kFileSize - kHalf)));
        benchmark::DoNotOptimize(pread(two, buffer.data() + kHalf, kHalf, 0));
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kReadSize));
    close(one);
    close(two);
}
BENCHMARK(BM_Pread_Baseline);

}  // namespace

BENCHMARK_MAIN();
