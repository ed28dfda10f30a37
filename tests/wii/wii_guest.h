// The Wii guest of the in-process Wii tests: a Wii disc from the disc
// builder with its ticket and TMD, a scratch NAND directory, the IOS started
// on them, and the guest main thread serving jobs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/guest_harness.h"

namespace wii_test {

constexpr uint64_t kTitle = 0x00010000'515A4B45ull;  // "QZKE"
constexpr uint32_t kTmdSize = 0x208;
constexpr uint32_t kDiscFileBytes = 0x3000;

struct WiiGuest {
    inprocess::GuestHarness& harness;
    std::string disc_dir;
    std::string nand_dir;
    std::string outside_dir;  // a host directory beside the NAND that nothing may touch
    std::vector<uint8_t> tmd;
    std::vector<uint8_t> ticket;
};

// Built on first use and kept for the process.
WiiGuest& wii_guest();

// Removes the scratch directories (before the process leaves).
void finish();

// Runs `job` on the guest main thread.
void run(const inprocess::GuestJob& job);

}  // namespace wii_test
