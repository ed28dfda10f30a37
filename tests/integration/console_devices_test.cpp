// The guest reaches the console's devices through its registers: retraces
// arrive as external interrupts, the drive reads files, pads report.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>

#include "tests/fixtures/test_game_layout.h"
#include "tests/integration/test_disc.h"

using namespace test_game;

namespace {

TEST(ConsoleDevices, AGuestThreadCountsRetraces) {
    const auto r = run_test_game({.scenario = kRetracesOnAThread});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "a thread counted 5 retraces\n") << r.err;
}

// A file larger than one drive command's worth of a small game's reads, in
// bytes no other file has: what lands in guest memory is that file.
TEST(ConsoleDevices, DriveReadsAFileIntoGuestMemory) {
    std::vector<uint8_t> bytes(100'003);
    std::mt19937 random(7);
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
    uint32_t hash = 2166136261u;
    for (uint8_t b : bytes) hash = (hash ^ b) * 16777619u;

    const auto r = run_test_game({.scenario = kDiscFile, .data_file = bytes});
    char expected[64];
    snprintf(expected, sizeof expected, "data.bin: %zu bytes, hash %08X\n", bytes.size(), hash);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, expected) << r.err;
}

}  // namespace
