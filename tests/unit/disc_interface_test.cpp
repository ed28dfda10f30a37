// The drive's registers, command latency and transfers into main memory.
// Timing runs on the device clock, which the tests drive: the test ticks once
// before a command can have finished and moves the clock to the time it
// reports.
#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "boot/disc.h"
#include "hw/disc_interface.h"
#include "runtime/guest_memory.h"
#include "runtime/ppc_interface.h"
#include "sample/disc/disc_builder.h"
#include "tests/support/driven_clock.h"

namespace {

using testing::HasSubstr;
using testing::Not;

constexpr uint32_t kStatus = 0x00, kCover = 0x04, kCmd0 = 0x08, kCmd1 = 0x0C, kCmd2 = 0x10,
                   kDmaAddr = 0x14, kDmaLen = 0x18, kControl = 0x1C, kImmediate = 0x20, kConfig = 0x24;
constexpr uint32_t kMem1End = 0x01800000;
constexpr int64_t kMs = 1'000'000;
constexpr uint8_t kSentinel = 0xAA;

const std::vector<uint8_t> kDriveInfo = {0x00, 0x00, 0x00, 0x02, 0x20, 0x06, 0x05, 0x26, 0x41, 0, 0, 0, 0, 0, 0, 0,
                                         0,    0,    0,    0,    0,    0,    0,    0,    0,    0, 0, 0, 0, 0, 0, 0};

std::vector<uint8_t> pattern(size_t n) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; i++) v[i] = uint8_t(i * 13 + (i >> 8) + 1);
    return v;
}

uint8_t* guest(uint32_t physical) { return g_mem + 0x80000000u + physical; }

std::vector<uint8_t> guest_bytes(uint32_t physical, size_t n) {
    return std::vector<uint8_t>(guest(physical), guest(physical) + n);
}

// Fills what lies of [physical, physical + n) inside main memory.
void fill_sentinel(uint32_t physical, size_t n) {
    if (physical >= kMem1End) return;
    std::memset(guest(physical), kSentinel, std::min<size_t>(n, kMem1End - physical));
}

std::vector<uint32_t> registers() {
    std::vector<uint32_t> regs;
    for (uint32_t offset = 0; offset < 0x28; offset += 4) regs.push_back(di_read(offset));
    return regs;
}

std::atomic_ref<uint32_t> pending() { return std::atomic_ref<uint32_t>(g_ppc_pending); }


// Runs the command in flight, if any, to its completion. The commands of these
// tests take a few milliseconds; a time 50 ms ahead means the drive is idle.
void finish() {
    for (int64_t next = di_tick(); (di_read(kControl) & 1) && next - device_now() < 50 * kMs; next = di_tick())
        advance_to(next);
}

void set_command(uint32_t cmd0, uint32_t cmd1, uint32_t cmd2, uint32_t addr, uint32_t len) {
    di_write(kCmd0, cmd0);
    di_write(kCmd1, cmd1);
    di_write(kCmd2, cmd2);
    di_write(kDmaAddr, addr);
    di_write(kDmaLen, len);
}

void run(uint32_t cmd0, uint32_t cmd1, uint32_t cmd2, uint32_t addr, uint32_t len) {
    set_command(cmd0, cmd1, cmd2, addr, len);
    di_write(kControl, 1);
    finish();
}

class DiscInterface : public testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(mem_init());
        dir_ = std::make_unique<ScratchDir>();
        DiscSpec spec;
        spec.dol.sections = {{0x80004000, pattern(0x40), true}};
        spec.dol.entry = 0x80004000;
        spec.files = {{"data.bin", data_}};
        std::string error;
        DiscLayout layout;
        ASSERT_TRUE(build_disc_directory(dir_->path(), spec, &error, &layout)) << error;
        data_offset_ = layout.file_offsets.at("data.bin");
    }
    static void TearDownTestSuite() { dir_.reset(); }

    // The drive starts each test idle, with nothing pending and no mask set.
    void SetUp() override {
        ASSERT_TRUE(disc_open(dir_->path()));
        finish();
        di_write(kStatus, 0x54);
        di_write(kCover, 0x04);
    }

    // Starts the command set up in the registers, runs `meanwhile`, then ticks
    // before the command can have finished: the tick must report the completion
    // time the start allows, and change nothing. Ends with the command
    // completed at the reported time.
    static void run_timed(int64_t latency, uint32_t watched_addr, const std::function<void()>& setup,
                          const std::function<void()>& meanwhile = [] {}) {
        setup();
        fill_sentinel(watched_addr, 0x100);
        const std::vector<uint32_t> before = registers();
        pending().store(0);
        const int64_t t0 = device_now();
        di_write(kControl, 1);
        meanwhile();
        const std::vector<uint32_t> started = registers();
        const int64_t next = di_tick();
        EXPECT_EQ(next, t0 + latency);
        EXPECT_EQ(started[kControl / 4], before[kControl / 4] | 1);
        EXPECT_EQ(registers(), started);
        EXPECT_EQ(guest_bytes(watched_addr, 0x100), std::vector<uint8_t>(0x100, kSentinel));
        EXPECT_EQ(pending().load(), 0u) << "register writes leave the raise to the bus";

        advance_to(next);
        const int64_t idle_from = di_tick();
        EXPECT_GE(idle_from, next + 100 * kMs) << "completed: nothing to do for 100 ms";
        EXPECT_EQ(di_read(kControl) & 1, 0u);
        EXPECT_EQ(di_read(kStatus) & 0x10, 0x10u);
        EXPECT_EQ(pending().load(), 1u);
    }

    DrivenDeviceClock clock_;
    static const std::vector<uint8_t> data_;
    static inline std::unique_ptr<ScratchDir> dir_;
    static inline uint64_t data_offset_ = 0;
};

const std::vector<uint8_t> DiscInterface::data_ = pattern(0x10000);

TEST_F(DiscInterface, ReadOf32KiBTakesItsLatencyThenLandsInMainMemory) {
    const uint32_t dst = 0x00100000;
    const uint64_t disc_offset = data_offset_ + 0x104;
    run_timed(3'048'000, dst,
              [&] {
                  set_command(0xA8000000, uint32_t(disc_offset / 4), 0x8000, dst, 0x8000);
                  fill_sentinel(dst, 0x8020);
              });
    EXPECT_EQ(di_read(kDmaAddr), dst + 0x8000);
    EXPECT_EQ(di_read(kDmaLen), 0u);
    EXPECT_EQ(guest_bytes(dst, 0x8000), std::vector<uint8_t>(data_.begin() + 0x104, data_.begin() + 0x104 + 0x8000));
    EXPECT_EQ(*guest(dst + 0x8000), kSentinel);
}

// Only reads scale with their length; a length under 32 bytes moves nothing.
TEST_F(DiscInterface, CommandsCompleteAfterTheirLatency) {
    const uint32_t dst = 0x00200000;
    struct Case {
        uint32_t cmd0;
        uint32_t len;
        int64_t latency;
    } cases[] = {
        {0x12000000, 0x8000, 1 * kMs},
        {0xAB000000, 0x8000, 1 * kMs},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.cmd0);
        run_timed(c.latency, dst, [&] { set_command(c.cmd0, uint32_t(data_offset_ / 4), 0, dst, c.len); });
    }
    // The short read: nothing copied, the registers as if 0 bytes moved.
    run_timed(1 * kMs, dst, [&] { set_command(0xA8000000, uint32_t(data_offset_ / 4), 0, dst, 0x1F); });
    EXPECT_EQ(guest_bytes(dst, 0x100), std::vector<uint8_t>(0x100, kSentinel));
    EXPECT_EQ(di_read(kDmaAddr), dst);
    EXPECT_EQ(di_read(kDmaLen), 0u);
}

TEST_F(DiscInterface, SecondStartWhileBusyKeepsTheRunningCommand) {
    const uint32_t dst = 0x00300000;
    // A restart would take the shorter latency of the new length.
    run_timed(
        3'048'000, dst, [&] { set_command(0xA8000000, uint32_t(data_offset_ / 4), 0, dst, 0x8000); },
        [] {
            di_write(kDmaLen, 0x20);
            di_write(kControl, 1);
            di_write(kDmaLen, 0x8000);
        });
    EXPECT_EQ(guest_bytes(dst, 0x8000), std::vector<uint8_t>(data_.begin(), data_.begin() + 0x8000));
    di_write(kStatus, 0x10);
    advance_to(device_now() + 2 * kMs);
    di_tick();
    EXPECT_EQ(di_read(kStatus), 0u) << "one start, one completion";
}

// The latency is fixed at the start, so the transfer's length is written
// afterwards: a length near 4 GiB needs no minutes of waiting.
TEST_F(DiscInterface, ReadsEndAtTheEndOfMainMemory) {
    struct Case {
        uint32_t addr;
        uint32_t len;
        bool performed;
    } cases[] = {
        {0x017F8000, 0x8000, true},
        {0x817F8000, 0x801F, true},  // cached address, length rounded down to 32 bytes
        {0x017F8020, 0x8000, false},
        {0x00000040, 0xFFFFFFE0, false},  // the end wraps past 32 bits
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.addr << " +" << c.len);
        const uint32_t dst = c.addr & 0x01FFFFE0;
        fill_sentinel(dst, 0x8000);
        set_command(0xA8000000, uint32_t(data_offset_ / 4), 0, 0, 0);
        di_write(kControl, 1);
        di_write(kDmaAddr, c.addr);
        di_write(kDmaLen, c.len);
        di_write(kStatus, 0x54);
        testing::internal::CaptureStderr();
        finish();
        const std::string log = testing::internal::GetCapturedStderr();

        EXPECT_EQ(di_read(kStatus), 0x10u) << "completes either way";
        char refusal[64];
        snprintf(refusal, sizeof refusal, "di: read past MEM1 to %08X\n", dst);
        if (c.performed) {
            EXPECT_THAT(log, Not(HasSubstr("past MEM1")));
            EXPECT_EQ(guest_bytes(dst, 0x8000), std::vector<uint8_t>(data_.begin(), data_.begin() + 0x8000));
            EXPECT_EQ(di_read(kDmaAddr), kMem1End);
            EXPECT_EQ(di_read(kDmaLen), 0u);
        } else {
            EXPECT_THAT(log, HasSubstr(refusal));
            EXPECT_EQ(guest_bytes(dst, 0x100), std::vector<uint8_t>(0x100, kSentinel));
            EXPECT_EQ(di_read(kDmaAddr), c.addr);
            EXPECT_EQ(di_read(kDmaLen), c.len);
        }
    }
}

TEST_F(DiscInterface, InquiryCopiesTheDriveInformationBlock) {
    struct Case {
        uint32_t addr;
        uint32_t len;
        uint32_t copied;  // into main memory
    } cases[] = {
        {0x00002000, 0x20, 32},
        {0x00002000, 0x40, 32},
        {0x00002000, 0x3F, 32},
        {0x00002000, 0x1F, 0},  // rounded down to nothing
        {0x017FFFE0, 0x20, 32},
        {0x01800000, 0x20, 0},  // outside main memory: only the registers move
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.addr << " +" << c.len);
        fill_sentinel(c.addr, 0x40);
        run(0x12000000, 0, 0, c.addr, c.len);
        EXPECT_EQ(di_read(kDmaAddr), c.addr + std::min<uint32_t>(c.len & ~0x1Fu, 32));
        EXPECT_EQ(di_read(kDmaLen), 0u);
        if (c.addr >= kMem1End) continue;
        std::vector<uint8_t> want(kDriveInfo.begin(), kDriveInfo.begin() + c.copied);
        want.resize(std::min<uint32_t>(0x40, kMem1End - c.addr), kSentinel);
        EXPECT_EQ(guest_bytes(c.addr, want.size()), want);
    }
}

TEST_F(DiscInterface, OtherCommandsCompleteWithoutTransfer) {
    struct Case {
        uint32_t cmd0;
        uint32_t immediate;
        bool logged;
    } cases[] = {
        {0xE0000000, 0, false},          {0xE2000000, 0, false},          {0xAB000000, 0xDEADBEEF, false},
        {0xE1000000, 0xDEADBEEF, false}, {0xE3000000, 0xDEADBEEF, false}, {0xE4000000, 0xDEADBEEF, false},
        {0x55AA0000, 0xDEADBEEF, true},
    };
    const uint32_t dst = 0x00400000;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.cmd0);
        fill_sentinel(dst, 0x40);
        di_write(kImmediate, 0xDEADBEEF);
        di_write(kStatus, 0x54);
        testing::internal::CaptureStderr();
        run(c.cmd0, 1, 2, dst, 0x40);
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(di_read(kImmediate), c.immediate);
        EXPECT_EQ(di_read(kStatus), 0x10u);
        EXPECT_EQ(di_read(kDmaAddr), dst);
        EXPECT_EQ(di_read(kDmaLen), 0x40u);
        EXPECT_EQ(guest_bytes(dst, 0x40), std::vector<uint8_t>(0x40, kSentinel));
        char line[64];
        snprintf(line, sizeof line, "di: command %08X 00000001 00000002\n", c.cmd0);
        if (c.logged) EXPECT_THAT(log, HasSubstr(line));
        else EXPECT_THAT(log, Not(HasSubstr("di: command")));
    }
}

// Before each write the status holds a completed transfer with all three
// masks set (0x3A) and the cover its interrupt mask (0x02).
TEST_F(DiscInterface, StatusAndCoverWritesTakeMasksAndAcknowledgeInterrupts) {
    struct Case {
        uint32_t offset;
        uint32_t value;
        uint32_t status;
        uint32_t cover;
    } cases[] = {
        {kStatus, 0x18, 0x08, 0x02},        // acknowledged, its mask kept
        {kStatus, 0x08, 0x18, 0x02},        // still pending
        {kStatus, 0x10, 0x00, 0x02},        // acknowledged, every mask cleared
        {kStatus, 0xFFFFFFAB, 0x3B, 0x02},  // break request taken, other bits dropped
        {kCover, 0xFFFFFFFF, 0x3A, 0x02},   // the cover stays closed
        {kCover, 0x04, 0x3A, 0x00},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.offset << " <- " << c.value);
        di_write(kStatus, 0x54);
        run(0xAB000000, 0, 0, 0, 0);
        di_write(kStatus, 0x2A);
        di_write(kCover, 0x02);
        ASSERT_EQ(di_read(kStatus), 0x3Au);
        di_write(c.offset, c.value);
        EXPECT_EQ(di_read(kStatus), c.status);
        EXPECT_EQ(di_read(kCover), c.cover);
    }
}

TEST_F(DiscInterface, InterruptNeedsAPendingBitAndItsMask) {
    run(0xAB000000, 0, 0, 0, 0);
    EXPECT_FALSE(di_interrupt_asserted()) << "transfer complete, masked off";
    di_write(kStatus, 0x08);
    EXPECT_TRUE(di_interrupt_asserted());
    di_write(kStatus, 0x18);
    EXPECT_FALSE(di_interrupt_asserted()) << "acknowledged";
    di_write(kStatus, 0x2B);
    di_write(kCover, 0x02);
    EXPECT_FALSE(di_interrupt_asserted()) << "masks alone";
}

TEST_F(DiscInterface, PlainRegistersReadBackAndTheTailReadsZero) {
    const uint32_t plain[] = {kCmd0, kCmd1, kCmd2, kDmaAddr, kDmaLen, kImmediate, kConfig};
    for (uint32_t offset : plain) di_write(offset, 0xC0DE0000 | offset);
    di_write(kStatus, 0x08);
    for (uint32_t offset = 0x28; offset < 0x40; offset += 4) di_write(offset, 0xFFFFFFFF);
    for (uint32_t offset : plain) EXPECT_EQ(di_read(offset), 0xC0DE0000 | offset);
    EXPECT_EQ(di_read(kStatus), 0x08u);
    for (uint32_t offset = 0x28; offset < 0x40; offset += 4) EXPECT_EQ(di_read(offset), 0u);
}

}  // namespace
