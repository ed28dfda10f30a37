// One 8 KiB save as the game makes it (a sector erase and 64 page programs,
// byte by byte through the chip protocol, each written through to the card
// file), against writing the same 8 KiB durably with one pwrite and fsync.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "hw/memory_card.h"
#include "sample/disc/disc_builder.h"

namespace {

// Both benchmarks write one 8 KiB block per iteration, stepping through blocks 5 to 255 and
// wrapping back to 5, with the same byte pattern for the same block. They use separate files in
// one scratch directory that lives until the process exits.
constexpr uint32_t kSector = 8192;
constexpr uint32_t kPage = 128;
constexpr uint32_t kFirstFreeBlock = 5;
constexpr uint32_t kBlocks = 256;

ScratchDir& scratch() {
    static ScratchDir dir;
    return dir;
}

// The 24-bit address goes out in four pieces of 7, 8, 2 and 7 bits, highest first: 0xA080, the
// second page of block 5, is sent as 0x00, 0x50, 0x01, 0x00. With length 0, data is not read and
// may be null.
void send(MemCard& card, uint8_t command, uint32_t address, const uint8_t* data, uint32_t length) {
    card.select(true);
    card.byte(command);
    card.byte(uint8_t((address >> 17) & 0x7F));
    card.byte(uint8_t((address >> 9) & 0xFF));
    card.byte(uint8_t((address >> 7) & 3));
    card.byte(uint8_t(address & 0x7F));
    for (uint32_t i = 0; i < length; i++) card.byte(data[i]);
    card.select(false);
}

void BM_CardSave_8KiB(benchmark::State& state) {
    MemCard card(scratch().path() + "/card.raw", false);
    std::vector<uint8_t> save(kSector);
    uint32_t block = kFirstFreeBlock;
    for (auto _ : state) {
        const uint32_t sector = block * kSector;
        for (uint32_t i = 0; i < kSector; i++) save[i] = uint8_t(i + block);
        send(card, 0xF1, sector, nullptr, 0);
        for (uint32_t page = 0; page < kSector; page += kPage) send(card, 0xF2, sector + page, &save[page], kPage);
        block = block + 1 < kBlocks ? block + 1 : kFirstFreeBlock;
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kSector);
}
// Wall time is what counts here, since time spent blocked on file writes is not CPU time.
BENCHMARK(BM_CardSave_8KiB)->UseRealTime();

void BM_PwriteFsync_8KiB_Baseline(benchmark::State& state) {
    const std::string path = scratch().path() + "/baseline.raw";
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
    // Sizing the file to 2 MiB first means the timed writes never extend it.
    if (fd < 0 || ftruncate(fd, kBlocks * kSector) != 0) {
        perror(path.c_str());
        std::exit(1);
    }
    std::vector<uint8_t> save(kSector);
    uint32_t block = kFirstFreeBlock;
    for (auto _ : state) {
        for (uint32_t i = 0; i < kSector; i++) save[i] = uint8_t(i + block);
        // A short write ends the run just as an error does.
        if (pwrite(fd, save.data(), kSector, off_t(block) * kSector) != kSector || fsync(fd) != 0) {
            perror(path.c_str());
            std::exit(1);
        }
        block = block + 1 < kBlocks ? block + 1 : kFirstFreeBlock;
    }
    close(fd);
    state.SetBytesProcessed(int64_t(state.iterations()) * kSector);
}
BENCHMARK(BM_PwriteFsync_8KiB_Baseline)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
