// The external bus: channel registers, transfers, the boot ROM chip (clock,
// SRAM, UART, fonts) and the memory card's slot. Card timing runs on the
// device clock, which the tests drive: checks before a deadline are exact,
// and the test moves the clock past it.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <ctime>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include "hw/external_bus.h"
#include "hw/hw.h"
#include "hw/hw_lock.h"
#include "hw/memory_card.h"
#include "runtime/guest_memory.h"
#include "runtime/ppc_interface.h"
#include "sample/disc/disc_builder.h"
#include "tests/support/driven_clock.h"

namespace {

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

constexpr uint32_t kStatus = 0, kDmaAddr = 4, kDmaLen = 8, kControl = 12, kData = 16;
constexpr uint32_t kRead = 0, kWrite = 1, kReadWrite = 2;
constexpr uint32_t kSramRead = 0x20000100, kSramWrite = 0xA0000100, kClockRead = 0x20000000,
                   kUartWrite = 0xA0010000;

// Each channel has five 32-bit registers, 20 bytes in all. reg(2, kData) is 56 (0x38), so 0x3C is
// the first offset past the three channels.
uint32_t reg(int channel, uint32_t offset) { return 20 * channel + offset; }
// The chip takes its address shifted left by six: rom_read(0x900000) is 0x24000000. The top bit of
// the command is left clear, which makes it a read; or in 0x80000000 for a write.
uint32_t rom_read(uint32_t address) { return address << 6; }

// Goes through the cached window at 0x80000000, so the physical address must lie in memory that
// mem_init has mapped.
uint8_t* guest(uint32_t physical) { return g_mem + 0x80000000u + physical; }

std::atomic_ref<uint32_t> pending() { return std::atomic_ref<uint32_t>(g_ppc_pending); }


// The device number becomes a single bit: device 0 is 0x80, device 1 is 0x100, device 2 is 0x200.
// The write covers the whole status register, so interrupt masks set earlier are cleared with it,
// while the acknowledge bits, written as zero, keep what they hold.
void select(int channel, int device) { exi_write(reg(channel, kStatus), 0x80u << device); }
void deselect(int channel) { exi_write(reg(channel, kStatus), 0); }

// An immediate transfer of n bytes; returns the data register afterwards.
uint32_t immediate(int channel, uint32_t data, int n, uint32_t direction) {
    // The data register must be filled before the control write, because bit 0 of control starts
    // the transfer at once. For a four-byte write the control value is 3 << 4 | 1 << 2 | 1, or
    // 0x35.
    exi_write(reg(channel, kData), data);
    exi_write(reg(channel, kControl), uint32_t(n - 1) << 4 | direction << 2 | 1);
    return exi_read(reg(channel, kData));
}

// Control bit 1 picks DMA over an immediate transfer and bit 0 starts it, so address and length
// have to be in place first. Both registers drop their low five bits, so callers pass multiples of
// 32.
void dma(int channel, uint32_t physical, uint32_t length, uint32_t direction) {
    exi_write(reg(channel, kDmaAddr), physical);
    exi_write(reg(channel, kDmaLen), length);
    exi_write(reg(channel, kControl), direction << 2 | 2 | 1);
}

// Selects the boot ROM chip afresh and sends a command.
void boot_rom_command(uint32_t command) {
    // The chip keeps its command until it is deselected. Without this, four bytes sent after an
    // earlier command would be taken as that command's data.
    deselect(0);
    select(0, 1);
    immediate(0, command, 4, kWrite);
}

// Reads all 64 bytes under one command, relying on the chip to advance its address after each
// byte. It selects and deselects channel 0 itself, so a command the caller had open there is over
// afterwards.
std::vector<uint8_t> sram_bytes() {
    boot_rom_command(kSramRead);
    std::vector<uint8_t> bytes;
    for (int i = 0; i < 64; i++) bytes.push_back(exi_byte(0, 1, 0));
    deselect(0);
    return bytes;
}

bool card_present() { return exi_read(reg(0, kStatus)) & 0x1000; }

void write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
    // The stream is a temporary, so the file is flushed and closed by the end of this statement
    // and can be opened by the next one.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

std::vector<uint8_t> read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

class ExternalBus : public testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(mem_init()); }

    // Brings every channel back to idle the way a guest would.
    void SetUp() override {
        // Held for the whole test. The member lets go only when the fixture is destroyed, which is
        // after TearDown, so the register writes there still run under the lock.
        lock_ = std::unique_lock<RankedRecursiveMutex>(g_hw);
        quiet_channels();
        exi_init();
    }

    // Other tests of the same process find no interrupt left asserted.
    void TearDown() override { quiet_channels(); }

    static void quiet_channels() {
        for (int channel = 0; channel < 3; channel++) {
            // 0x80A acknowledges all three latched conditions at once: device interrupt (0x2),
            // transfer complete (0x8) and insertion (0x800). The other bits are zero, which also
            // deselects the devices and turns the interrupt masks off.
            exi_write(reg(channel, kStatus), 0x80A);
            exi_write(reg(channel, kControl), 0);
            exi_write(reg(channel, kData), 0);
        }
    }

    std::unique_lock<RankedRecursiveMutex> lock_;
    DrivenDeviceClock clock_;
};

// An acknowledge bit written as zero survives: writing 0x405 stores those bits and leaves 0x8
// standing, giving 0x40D. Writing 0x80A clears it and stores nothing. 0x1000, the presence bit,
// cannot be set by a write, so only 0x008 remains.
TEST_F(ExternalBus, StatusAcknowledgeBitsClearOnlyWhenWrittenWithOne) {
    struct Case {
        uint32_t value, expected;
    };
    // Channel 1 has bit 3 (transfer complete) set before each write.
    const Case cases[] = {
        {0x000, 0x008}, {0x008, 0x000}, {0x405, 0x40D}, {0x380, 0x388}, {0x80A, 0x000}, {0x1000, 0x008},
    };
    for (const Case& c : cases) {
        exi_write(reg(1, kStatus), 0x80A);
        // A one-byte read completes even with no device selected, which is the simplest way to set
        // bit 3 again for each case.
        immediate(1, 0, 1, kRead);
        ASSERT_EQ(exi_read(reg(1, kStatus)), 0x008u);
        exi_write(reg(1, kStatus), c.value);
        EXPECT_EQ(exi_read(reg(1, kStatus)), c.expected) << std::hex << c.value;
    }
}

// The address register loses its top three and low five bits, the length register its top six and
// low five. The data register and the word past the channels hold all 32.
TEST_F(ExternalBus, RegisterMasksAndStorage) {
    struct Case {
        uint32_t offset, value, expected;
    };
    const Case cases[] = {
        {reg(2, kDmaAddr), 0xFFFFFFFF, 0x1FFFFFE0},
        {reg(2, kDmaLen), 0xFFFFFFFF, 0x03FFFFE0},
        {reg(2, kData), 0xDEADBEEF, 0xDEADBEEF},
        {reg(2, kControl), 0x3E, 0x3E},  // no start bit: stored, nothing runs
        {0x3C, 0x12345678, 0x12345678},  // plain storage past the channels
    };
    for (const Case& c : cases) {
        exi_write(c.offset, c.value);
        EXPECT_EQ(exi_read(c.offset), c.expected) << std::hex << c.offset;
    }
    EXPECT_EQ(exi_read(reg(2, kStatus)), 0u) << "no transfer ran";
}

TEST_F(ExternalBus, ImmediateTransfersMoveTheLeadingBytesOfTheDataRegister) {
    struct Case {
        uint32_t command, direction;
        int n;
        uint32_t data, data_after, sram_word;
    };
    const Case cases[] = {
        {kSramRead, kRead, 1, 0xAAAAAAAA, 0x00000000, 0x002CFFD0},
        {kSramRead, kRead, 3, 0xAAAAAAAA, 0x002CFF00, 0x002CFFD0},
        {kSramRead, kRead, 4, 0xAAAAAAAA, 0x002CFFD0, 0x002CFFD0},
        {kSramWrite, kWrite, 2, 0x11223344, 0x11223344, 0x1122FFD0},
        {kSramWrite, kWrite, 4, 0x11223344, 0x11223344, 0x11223344},
        {kSramWrite, kReadWrite, 4, 0x01020304, 0x00000000, 0x01020304},
        {kSramRead, kReadWrite, 2, 0x55667788, 0x002C0000, 0x002CFFD0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.command << " dir " << c.direction << " n " << c.n);
        // Puts the default SRAM contents back. Without it the 0x01020304 written by the sixth case
        // would show up in the read of the seventh, which expects 0x002C.
        exi_init();
        boot_rom_command(c.command);
        // 0x108 is the acknowledge bit 0x8 together with device 1's select bit 0x100. Writing 0x8
        // alone would deselect the chip and end the command. If the bit were left set, the
        // completion check below would prove nothing.
        exi_write(reg(0, kStatus), 0x108);  // acknowledge the command's transfer
        // Bytes go in and out from the top of the register, and a transfer that reads zeroes the
        // bytes it did not reach: three bytes of 0x002CFFD0 leave 0x002CFF00. A plain write leaves
        // the register as it was.
        EXPECT_EQ(immediate(0, c.data, c.n, c.direction), c.data_after);
        EXPECT_EQ(exi_read(reg(0, kControl)) & 1, 0u) << "start bit cleared";
        EXPECT_EQ(exi_read(reg(0, kStatus)) & 0x8, 0x8u) << "transfer complete";
        const std::vector<uint8_t> sram = sram_bytes();
        EXPECT_EQ(uint32_t(sram[0]) << 24 | sram[1] << 16 | sram[2] << 8 | sram[3], c.sram_word);
    }
}

TEST_F(ExternalBus, ClockReadsSecondsSince2000) {
    // 946684800 is the Unix time of the start of 2000 in UTC. The host clock is read on both sides
    // of the transfer, since a second may tick over in between.
    const auto before = uint32_t(std::time(nullptr) - 946684800);
    boot_rom_command(kClockRead);
    const uint32_t clock = immediate(0, 0, 4, kRead);
    const auto after = uint32_t(std::time(nullptr) - 946684800);
    EXPECT_GE(clock, before);
    EXPECT_LE(clock, after);
}

TEST_F(ExternalBus, DmaCopiesSramBothWays) {
    constexpr uint32_t kAt = 0x1000;
    // Fills twice the length of the transfer, so that a copy running past 64 bytes would overwrite
    // a known 0xAA.
    std::memset(guest(kAt), 0xAA, 0x80);
    boot_rom_command(kSramRead);
    dma(0, kAt, 64, kRead);
    EXPECT_EQ(std::vector<uint8_t>(guest(kAt), guest(kAt + 4)), (std::vector<uint8_t>{0x00, 0x2C, 0xFF, 0xD0}));
    EXPECT_EQ(guest(kAt)[0x13], 0x2C);
    EXPECT_EQ(guest(kAt)[64], 0xAA) << "nothing past the length";
    EXPECT_EQ(exi_read(reg(0, kDmaAddr)), kAt) << "address register unchanged";
    EXPECT_EQ(exi_read(reg(0, kDmaLen)), 64u) << "length register unchanged";
    EXPECT_EQ(exi_read(reg(0, kControl)) & 1, 0u);
    EXPECT_EQ(exi_read(reg(0, kStatus)) & 0x8, 0x8u);

    // Every byte gets a different value, from 1 to 64, so a shifted or repeated byte in SRAM would
    // be noticed.
    for (int i = 0; i < 64; i++) guest(kAt)[i] = uint8_t(i + 1);
    boot_rom_command(kSramWrite);
    dma(0, kAt, 64, kWrite);
    std::vector<uint8_t> expected(64);
    for (int i = 0; i < 64; i++) expected[i] = uint8_t(i + 1);
    EXPECT_EQ(sram_bytes(), expected);
}

// The bad transfer moves nothing but still clears the start bit and sets transfer complete, so a
// guest that waits for either one goes on.
TEST_F(ExternalBus, DmaOutsideGuestMemoryIsDroppedAndCompletes) {
    boot_rom_command(kSramRead);
    CaptureStderr();
    dma(0, 0x1FFFFFE0, 0x40, kRead);  // 0x9FFFFFE0: past every memory window
    EXPECT_EQ(GetCapturedStderr(), "exi: DMA read outside memory at 1FFFFFE0+40\n");
    EXPECT_EQ(exi_read(reg(0, kControl)) & 1, 0u);
    EXPECT_EQ(exi_read(reg(0, kStatus)) & 0x8, 0x8u);
}

TEST_F(ExternalBus, CommandLastsUntilDeviceOneIsDeselected) {
    boot_rom_command(kSramRead);
    EXPECT_EQ(immediate(0, 0, 2, kRead), 0x002C0000u);
    // SRAM begins 00 2C FF D0. The first two-byte read took 00 2C, and this one gets FF D0 without
    // a new command.
    EXPECT_EQ(immediate(0, 0, 2, kRead), 0xFFD00000u) << "addresses count on across transfers";

    deselect(0);
    select(0, 1);
    EXPECT_EQ(immediate(0, kSramRead, 4, kWrite), kSramRead) << "a new command after the deselect";
    EXPECT_EQ(immediate(0, 0, 2, kRead), 0x002C0000u);
}

// Either a carriage return or a newline ends a line, and an empty line is not logged, so the pair
// after "abc" gives one line. The collected text carries over from one transfer to the next. The
// bytes of a transfer are packed from the top of the data register.
TEST_F(ExternalBus, UartLogsCompleteLines) {
    CaptureStderr();
    boot_rom_command(kUartWrite);
    immediate(0, 'a' << 24 | 'b' << 16 | 0 << 8 | 'c', 4, kWrite);  // the NUL is dropped
    immediate(0, '\r' << 24, 1, kWrite);
    immediate(0, '\n' << 24, 1, kWrite);  // nothing collected: no line
    immediate(0, 'd' << 24 | '\n' << 16, 2, kWrite);
    deselect(0);
    EXPECT_EQ(GetCapturedStderr(), "uart: abc\nuart: d\n");
}

// Inside the chip, an unmapped address answers zero, unlike an absent device, which answers FF.
// SRAM starts at 0x800004 (kSramRead >> 6), so its 64 bytes end just before 0x800044, the third
// case.
TEST_F(ExternalBus, AddressesOutsideTheMapAreLoggedAndReadZero) {
    struct Case {
        uint32_t command;
        const char* log;
    };
    const Case cases[] = {
        {0x24000000, "exi: IPL read at 900000\n"},
        {0xA4000000, "exi: IPL write at 900000\n"},
        {rom_read(0x800044), "exi: IPL read at 800044\n"},  // just past SRAM
        {rom_read(0x200000), "exi: IPL read at 200000\n"},  // just past the ROM
    };
    for (const Case& c : cases) {
        boot_rom_command(c.command);
        // Capturing starts after the command has been sent, so the single expected line comes from
        // the data transfers. Two transfers, five bytes in all, must still log only once.
        CaptureStderr();
        EXPECT_EQ(immediate(0, 0x5A000000, 1, kReadWrite), 0u);
        EXPECT_EQ(immediate(0, 0x5A000000, 4, kReadWrite), 0u) << "the same command goes on";
        EXPECT_EQ(GetCapturedStderr(), c.log);
    }
}

// A stray DMA is one transfer: one line, not one per byte.
TEST_F(ExternalBus, DmaOutsideTheMapLogsOnce) {
    boot_rom_command(rom_read(0x900000));
    CaptureStderr();
    dma(0, 0x00100000, 0x1000, kRead);
    EXPECT_EQ(GetCapturedStderr(), "exi: IPL read at 900000\n");
    deselect(0);
}

TEST_F(ExternalBus, AbsentDevicesAnswerFF) {
    struct Case {
        int channel, device;
    };
    const Case cases[] = {{1, 0}, {1, 1}, {2, 0}, {0, 2}};
    for (const Case& c : cases) {
        select(c.channel, c.device);
        EXPECT_EQ(immediate(c.channel, 0x12345678, 4, kReadWrite), 0xFFFFFFFFu) << c.channel << "/" << c.device;
        deselect(c.channel);
    }
    EXPECT_EQ(immediate(1, 0, 4, kRead), 0xFFFFFFFFu) << "no device selected";
    // A card attached by another test of the same process stays in the slot, so slot A can only be
    // checked when it happens to be empty.
    if (!card_present()) {
        EXPECT_EQ(exi_byte(0, 0, 0x52), 0xFF) << "empty slot A";
    }
}

// Mask bit 0x4 belongs to condition bit 0x8. Writing 0x4 alone opens the mask without
// acknowledging, so the waiting condition asserts. The last write keeps the mask open, so the line
// drops because of the acknowledgement alone.
TEST_F(ExternalBus, InterruptAssertsOnlyWithItsMask) {
    immediate(2, 0, 1, kRead);
    EXPECT_FALSE(exi_interrupt_asserted()) << "transfer complete without its mask";
    exi_write(reg(2, kStatus), 0x4);
    EXPECT_TRUE(exi_interrupt_asserted());
    exi_write(reg(2, kStatus), 0x4 | 0x8);
    EXPECT_FALSE(exi_interrupt_asserted()) << "acknowledged";
}

TEST_F(ExternalBus, FontsLoadIntoTheRomAndAreCutAtItsEnd) {
    ScratchDir dir;
    EXPECT_FALSE(hw_load_fonts(dir.path()));
    // The western font starts at 0x1FCF00 and the ROM ends at 0x200000, which leaves room for
    // 0x3100 bytes. The file is 16 bytes longer, so its last byte to be loaded is western[0x30FF],
    // at 0x1FFFFF.
    std::vector<uint8_t> western(0x200000 - 0x1FCF00 + 16);
    for (size_t i = 0; i < western.size(); i++) western[i] = uint8_t(i * 5 + 1);
    write_file(dir.path() + "/font_western.bin", western);
    EXPECT_FALSE(hw_load_fonts(dir.path())) << "the Japanese font is missing";
    write_file(dir.path() + "/font_japanese.bin", {0x4A, 0x50});
    EXPECT_TRUE(hw_load_fonts(dir.path()));

    struct Case {
        uint32_t address;
        uint8_t expected;
    };
    // The Japanese font is two bytes long, and the byte after it reads as zero: a short file fills
    // only its own length.
    const Case cases[] = {
        {0x1AFF00, 0x4A}, {0x1AFF01, 0x50}, {0x1AFF02, 0}, {0x1FCF00, western[0]}, {0x1FFFFF, western[0x30FF]},
    };
    for (const Case& c : cases) {
        boot_rom_command(rom_read(c.address));
        EXPECT_EQ(immediate(0, 0, 1, kRead) >> 24, c.expected) << std::hex << c.address;
    }
    // The same address with the top bit set, which makes it a write command. 0xEE differs from
    // western[0], which is 1, so a store that got through would show.
    boot_rom_command(rom_read(0x1FCF00) | 0x80000000);
    immediate(0, 0xEE000000, 1, kWrite);
    boot_rom_command(rom_read(0x1FCF00));
    EXPECT_EQ(immediate(0, 0, 1, kRead) >> 24, western[0]) << "the ROM ignores writes";
}

// Slot A with a card. The card's own protocol is tested with the card; here
// only what the bus adds: presence, insertion, SRAM identity, DMA timing and
// the device interrupt.
class CardSlot : public ExternalBus {
protected:
    // This hides the base class's function of the same name, so guest memory is only set up if
    // that one is called here. The directory belongs to the suite, not to one test, because the
    // attached card and its file outlive the test that made them.
    static void SetUpTestSuite() {
        ExternalBus::SetUpTestSuite();
        dir_ = new ScratchDir;
    }
    static void TearDownTestSuite() { delete dir_; }

    // A fresh card file each time: a card file stays locked while it is open.
    void SetUp() override {
        // The base has to run first. It acknowledges the insertion bit while quieting the
        // channels, and attaching afterwards sets that bit anew for the tests to see.
        ExternalBus::SetUp();
        path_ = dir_->path() + "/card" + std::to_string(++cards_) + ".raw";
        CaptureStderr();
        hw_attach_card(path_, false);
        attach_log_ = GetCapturedStderr();
    }

    // The card stays in the slot, but with its interrupt off and its status clear.
    void TearDown() override {
        // The card is silenced before the bus is quieted, so that the base class's acknowledgement
        // comes last and nothing in the card raises the condition again.
        card_command({0x81, 0x00});
        card_command({0x89});
        deselect(0);
        ExternalBus::TearDown();
    }

    // One byte each way: it is sent from the top byte of the data register and the answer comes
    // back in the same place.
    static uint8_t card_byte(uint8_t out) { return uint8_t(immediate(0, uint32_t{out} << 24, 1, kReadWrite) >> 24); }

    // Reselecting the card starts a new command. The card is left selected, so a caller can
    // continue the same command with a DMA, or must deselect it when the command is complete.
    static void card_command(const std::vector<uint8_t>& bytes) {
        deselect(0);
        select(0, 0);
        for (uint8_t b : bytes) card_byte(b);
    }

    static inline ScratchDir* dir_;
    static inline int cards_ = 0;
    std::string path_;
    std::string attach_log_;
};

TEST_F(CardSlot, AttachReportsPresenceInsertionAndIdentity) {
    EXPECT_EQ(attach_log_, "card: slot A is " + path_ + "\n");
    EXPECT_EQ(exi_read(reg(0, kStatus)), 0x1800u) << "present and inserted";
    exi_write(reg(0, kStatus), 0);
    EXPECT_EQ(exi_read(reg(0, kStatus)), 0x1800u) << "insertion stays until acknowledged";
    exi_write(reg(0, kStatus), 0x800);
    EXPECT_EQ(exi_read(reg(0, kStatus)), 0x1000u);

    const std::string copy = dir_->path() + "/copy.raw";
    // The attached card keeps its file locked, so the expected identity is worked out from a
    // second card opened on a copy.
    std::filesystem::copy_file(path_, copy);
    const std::array<uint8_t, 12> id = MemCard(copy, false).sram_flash_id();
    const std::vector<uint8_t> sram = sram_bytes();
    uint8_t sum = 0;
    for (int i = 0; i < 12; i++) {
        EXPECT_EQ(sram[0x14 + i], id[i]) << i;
        sum += id[i];
    }
    // The checksum is the complement of the twelve identity bytes added up modulo 256: a sum of
    // 0x34 would be stored as 0xCB.
    EXPECT_EQ(sram[0x3A], uint8_t(~sum));
    EXPECT_EQ(sram[0x13], 0x2C) << "the rest of SRAM keeps its defaults";
}

TEST_F(CardSlot, FailedAttachKeepsTheCardInTheSlot) {
    const std::vector<uint8_t> sram = sram_bytes();
    // "plain" is an ordinary file, so a path that treats it as a directory cannot be opened. The
    // SRAM taken beforehand shows that the failed attach did not change the identity either.
    write_file(dir_->path() + "/plain", {1});
    EXPECT_THROW(hw_attach_card(dir_->path() + "/plain/card.raw", false), std::exception);
    EXPECT_TRUE(card_present());
    EXPECT_EQ(sram_bytes(), sram);
}

TEST_F(CardSlot, DmaCompletesAtTheCardsTransferRate) {
    struct Case {
        uint32_t direction, length;
        int64_t duration_ns;
    };
    const Case cases[] = {{kRead, 0x200, 1'000'000}, {kWrite, 0x80, 1'333'000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.direction == kRead ? "read" : "write");
        card_command({0x52, 0, 0, 0, 0, 0, 0, 0, 0});  // read from 0 after four dummy bytes
        // 0x88 acknowledges the transfer bit and keeps device 0 selected (0x80), so the read
        // command stays open for the DMA.
        exi_write(reg(0, kStatus), 0x88);               // acknowledge the command's transfers
        const int64_t t0 = device_now();
        dma(0, 0x2000, c.length, c.direction);
        const int64_t t1 = device_now();

        // card_tick returns the time of the next deadline. The transfer started somewhere between
        // t0 and t1, so the deadline lies between those two plus the duration: 0x200 bytes take 1
        // ms when reading.
        const int64_t next = card_tick();
        EXPECT_GE(next, t0 + c.duration_ns);
        EXPECT_LE(next, t1 + c.duration_ns);
        const uint32_t control = exi_read(reg(0, kControl));
        const uint32_t status = exi_read(reg(0, kStatus));
        EXPECT_EQ(control & 1, 1u) << "still running";
        EXPECT_EQ(status & 0x8, 0u);
        // Counted from t1, the latest possible start, so the deadline has been reached whichever
        // moment the transfer really began.
        advance_to(t1 + c.duration_ns);
        EXPECT_EQ(exi_read(reg(0, kControl)) & 1, 0u);
        EXPECT_EQ(exi_read(reg(0, kStatus)) & 0x8, 0x8u);
        deselect(0);
    }
    const std::vector<uint8_t> image = read_file(path_);
    ASSERT_GE(image.size(), 0x200u);
    // Memory at 0x2000 still holds what the first case read, because the write DMA of the second
    // case only takes bytes from there.
    EXPECT_EQ(std::vector<uint8_t>(guest(0x2000), guest(0x2200)), std::vector<uint8_t>(image.begin(), image.begin() + 0x200))
        << "the read brought the card's first bytes";
}

TEST_F(CardSlot, CardInterruptRaisesOnceItsTimeHasCome) {
    card_command({0x81, 0x01});              // enable the device interrupt
    card_command({0x89});                    // and start from a clear status
    card_command({0xF1, 0x00, 0x00, 0x00});  // erase sector 0: busy for a while
    const int64_t t0 = device_now();
    deselect(0);
    exi_write(reg(0, kStatus), 0x801);  // interrupt mask on, insertion acknowledged
    // Anything raised earlier is wiped, so a 1 found here later can only come from the erase
    // finishing.
    pending().store(0);

    const int64_t done = card_tick();
    const uint32_t status = exi_read(reg(0, kStatus));
    const uint32_t raised = pending().load();
    EXPECT_GE(done, t0 + 500'000) << "a sector erase keeps the card busy that long";
    EXPECT_EQ(status & 0x2, 0u);
    EXPECT_EQ(raised, 0u);
    advance_to(done);
    card_tick();
    EXPECT_EQ(pending().load(), 1u) << "the masked condition newly asserted";
    EXPECT_EQ(exi_read(reg(0, kStatus)) & 0x2, 0x2u);
    EXPECT_TRUE(exi_interrupt_asserted());

    card_command({0x89});  // clear the card's status, then acknowledge at the bus
    deselect(0);
    // 0x3 acknowledges the device interrupt (0x2) and opens its mask (0x1) again, which selecting
    // the card had cleared. The line is therefore low because the condition is gone, not because
    // it is masked.
    exi_write(reg(0, kStatus), 0x3);
    EXPECT_FALSE(exi_interrupt_asserted());
}

TEST_F(CardSlot, ARegisterReadThatFindsTheCardDoneStillRaises) {
    card_command({0x81, 0x01});
    card_command({0x89});
    card_command({0xF1, 0x00, 0x00, 0x00});
    deselect(0);
    exi_write(reg(0, kStatus), 0x801);
    pending().store(0);
    // card_tick is called before the clock moves, only to learn the deadline. There is no tick
    // after it, so the status read below is the first to find the erase finished.
    advance_to(card_tick());
    // The guest reads the status before the clock comes round: the read
    // latches the interrupt, and must ask for it to be taken.
    EXPECT_EQ(exi_read(reg(0, kStatus)) & 0x2, 0x2u);
    EXPECT_EQ(pending().load(), 1u);
    card_tick();
    EXPECT_TRUE(exi_interrupt_asserted());
}

}  // namespace
