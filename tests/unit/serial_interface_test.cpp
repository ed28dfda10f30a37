// The serial interface's registers and the pad reports it builds. Pad states
// are injected through the classic-controller filter; the host input reports
// a pad on channel 0 only.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "hw/serial_interface.h"
#include "runtime/console.h"
#include "video/pad_state.h"
#include "wii/classic_filter.h"

namespace {

// Register offsets. Accesses give an offset and a width in bytes: the registers are used as 4-byte
// words, the transfer buffer one byte at a time.
constexpr uint32_t kPoll = 0x30, kControl = 0x34, kStatus = 0x38, kBuffer = 0x80;

ClassicState g_injected;

// Ignores the channel number and overwrites the whole state, so whatever a test leaves in
// g_injected is the pad's entire input.
void inject(int, ClassicState& state) { state = g_injected; }

// Each channel owns three consecutive words: output, input high, input low. Channel 3 has them at
// 0x24, 0x28 and 0x2C, ending just where kPoll begins at 0x30.
uint32_t out_word(int c) { return 12 * c; }
uint32_t in_high(int c) { return 12 * c + 4; }
uint32_t in_low(int c) { return 12 * c + 8; }

void fill_buffer(uint8_t byte) {
    for (uint32_t i = 0; i < 128; ++i) si_write(kBuffer + i, byte, 1);
}

std::vector<uint8_t> buffer_bytes(uint32_t n) {
    std::vector<uint8_t> bytes;
    for (uint32_t i = 0; i < n; ++i) bytes.push_back(static_cast<uint8_t>(si_read(kBuffer + i, 1)));
    return bytes;
}

// Starts a transfer of `command` on `channel` expecting `length` bytes back.
void transfer(int channel, uint8_t command, uint32_t length) {
    // The command byte has to be in the buffer first, because the control write below has bit 0
    // set and starts the transfer at once.
    si_write(kBuffer, command, 1);
    // The length field is seven bits wide, so 128 is written as 0. Channel 1 with length 3 gives
    // 0x303, which reads back as 0x302 once the start bit drops. Bits 30 and 27, the interrupt
    // enables, are written as 0, so a test has to enable interrupts after the transfer.
    si_write(kControl, (length & 0x7F) << 8 | channel << 1 | 1, 4);
}

class SerialInterface : public testing::Test {
protected:
    // The GameCube flag and the injected pad must be in place before reset_registers, whose own
    // transfer needs an answer from channel 0 to clear the error bit.
    void SetUp() override {
        saved_gamecube_ = g_gamecube;
        g_gamecube = 1;
        g_injected = ClassicState{};
        g_injected.connected = true;
        wpad_set_classic_filter(inject);
        reset_registers();
    }
    // The filter and g_gamecube are global, so both are put back for whatever test runs next in
    // the process.
    void TearDown() override {
        wpad_set_classic_filter(nullptr);
        g_gamecube = saved_gamecube_;
    }

    // The registers keep their state between tests; bring them back to zero
    // the way a guest would.
    static void reset_registers() {
        si_write(kPoll, 0, 4);
        for (int c = 0; c < 4; ++c) {
            si_write(out_word(c), 0, 4);
            // The value is dropped: reading the high word is what clears a channel's new-data bit,
            // which a status write cannot do.
            si_read(in_high(c), 4);
        }
        // Ones in the low four bits of each channel's status byte clear the error bits that
        // earlier tests left.
        si_write(kStatus, 0x0F0F0F0F, 4);
        transfer(0, 0x00, 3);  // a completed transfer clears the error bit
        // Has to follow the transfer, which sets bit 31 again. The ones clear bits 31 and 28, and
        // the zeros elsewhere reset the masks, length and channel. The buffer is filled last
        // because the transfer left its answer there.
        si_write(kControl, 0x90000000, 4);
        fill_buffer(0);
        ASSERT_EQ(si_read(kControl, 4), 0u);
        ASSERT_EQ(si_read(kStatus, 4), 0u);
    }

private:
    uint8_t saved_gamecube_ = 0;
};

struct ReportCase {
    const char* name;
    float lx, ly, rx, ry, lt, rt;
    uint32_t high, low;
};

TEST_F(SerialInterface, PadReportScalesSticksAndTriggers) {
    const float nan = std::nanf("");
    const ReportCase cases[] = {
        {"centred", 0, 0, 0, 0, 0, 0, 0x00808080, 0x80800000},
        {"full deflection", 1, -1, -1, 1, 0, 0, 0x0080E41C, 0x1CE40000},
        {"beyond the range", -1.3f, 1.3f, -2, 5, 0, 0, 0x008000FF, 0x00FF0000},
        {"half way", 0.5f, -0.5f, 0.25f, 0, 0, 0, 0x0080B24E, 0x99800000},
        {"triggers", 0, 0, 0, 0, 1, 0.5f, 0x00808080, 0x8080FF7F},
        {"triggers out of range", 0, 0, 0, 0, 1.5f, -0.2f, 0x00808080, 0x8080FF00},
        {"not numbers", nan, 1e30f, -1e30f, 0, nan, 1e30f, 0x008080FF, 0x008000FF},
    };
    for (const ReportCase& c : cases) {
        SCOPED_TRACE(c.name);
        g_injected.lx = c.lx, g_injected.ly = c.ly, g_injected.rx = c.rx, g_injected.ry = c.ry;
        g_injected.lt = c.lt, g_injected.rt = c.rt;
        uint32_t high = 0, low = 0;
        si_pad_state(0, high, low);
        EXPECT_EQ(high, c.high) << std::hex << high;
        EXPECT_EQ(low, c.low) << std::hex << low;
    }
}

// ZL and ZR share one pad bit, while Home and Minus have none, so all sixteen classic bits
// together give 0x1F7F. Bit 0x0080 is set in every report whatever is pressed: A alone reads
// 0x01808080.
TEST_F(SerialInterface, PadReportMapsClassicButtons) {
    const struct {
        uint32_t classic;
        uint32_t pad;
    } cases[] = {
        {kClassicLeft, 0x0001}, {kClassicRight, 0x0002}, {kClassicDown, 0x0004},
        {kClassicUp, 0x0008},   {kClassicZR, 0x0010},    {kClassicZL, 0x0010},
        {kClassicR, 0x0020},    {kClassicL, 0x0040},     {kClassicA, 0x0100},
        {kClassicB, 0x0200},    {kClassicX, 0x0400},     {kClassicY, 0x0800},
        {kClassicPlus, 0x1000}, {kClassicHome, 0},       {kClassicMinus, 0},
        {0xFFFF, 0x1F7F},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "classic " << std::hex << c.classic);
        g_injected.buttons = c.classic;
        uint32_t high = 0, low = 0;
        si_pad_state(0, high, low);
        EXPECT_EQ(high, (c.pad | 0x0080) << 16 | 0x8080) << std::hex << high;
    }
}

TEST_F(SerialInterface, CommandsToChannel0AnswerThroughTheBuffer) {
    g_injected.buttons = kClassicPlus | kClassicA;
    g_injected.lt = 1;
    // Plus and A make 0x1100, and the constant 0x0080 turns that into the bytes 0x11, 0x80. Four
    // centred axes follow, then the triggers.
    const std::vector<uint8_t> poll = {0x11, 0x80, 0x80, 0x80, 0x80, 0x80, 0xFF, 0x00};
    // The origin answer describes a pad at rest, so the held buttons and the pulled trigger must
    // not show up in it.
    const std::vector<uint8_t> origin = {0x00, 0x80, 0x80, 0x80, 0x80, 0x80, 0x00, 0x00, 0x00, 0x00};
    const struct {
        uint8_t command;
        uint32_t length;  // 0 means 128
        std::vector<uint8_t> answer;
    } cases[] = {
        {0x00, 3, {0x09, 0x00, 0x00}},
        {0xFF, 3, {0x09, 0x00, 0x00}},
        {0x00, 2, {0x09, 0x00}},  // cut to the length asked for
        {0x40, 8, poll},
        {0x41, 10, origin},
        {0x42, 10, origin},
        {0x13, 4, {0x00, 0x00, 0x00, 0x00}},  // unknown: nothing but zeros
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "command " << std::hex << int(c.command));
        // A filler that occurs in none of the answers shows which bytes the transfer really wrote.
        fill_buffer(0xAA);
        transfer(0, c.command, c.length);
        std::vector<uint8_t> expected = c.answer;
        expected.push_back(0xAA);  // the byte after the length is left alone
        EXPECT_EQ(buffer_bytes(c.length + 1), expected);
        EXPECT_EQ(si_read(kControl, 4), 0x80000000u | c.length << 8) << "done, no error, start bit clear";
        si_write(kControl, 0x80000000, 4);
    }
}

// The three answer bytes are followed by 125 zeros. Without the 0xAA filler, bytes that were never
// written could pass for zeros.
TEST_F(SerialInterface, LengthZeroMeansTheWholeBuffer) {
    fill_buffer(0xAA);
    transfer(0, 0x00, 0);
    std::vector<uint8_t> expected(128, 0);
    expected[0] = 0x09;
    EXPECT_EQ(buffer_bytes(128), expected);
}

TEST_F(SerialInterface, TransferToAnAbsentPadReportsNoResponse) {
    transfer(2, 0x00, 3);
    // Channel 0 has the top status byte and channel 3 the lowest. No response is bit 3 of the
    // channel's byte, so channel 2 gives bit 8 + 3 = 11.
    EXPECT_EQ(si_read(kStatus, 4), 1u << 11);
    EXPECT_EQ(si_read(kControl, 4) & 0xE0000000, 0xA0000000u) << "done and error";
    EXPECT_EQ(buffer_bytes(3), (std::vector<uint8_t>{0x00, 0x00, 0x00})) << "buffer untouched";
    EXPECT_FALSE(si_interrupt_asserted()) << "unmasked";

    // Bit 31 is written as 0 and so stays pending. Enabling the mask afterwards raises the
    // interrupt at once, without another transfer.
    si_write(kControl, 0x40000000, 4);  // enable the transfer interrupt
    EXPECT_TRUE(si_interrupt_asserted());

    transfer(0, 0x00, 3);
    EXPECT_EQ(si_read(kControl, 4) & 0x20000000, 0u) << "a transfer that is answered clears the error";
    EXPECT_EQ(si_read(kStatus, 4), 1u << 11) << "the no-response bit stays until written";
}

TEST_F(SerialInterface, ControlWriteRules) {
    const struct {
        bool pending;  // transfer-complete, error and read-status set before the write
        uint32_t value, expected;
    } cases[] = {
        {true, 0x00000000, 0xB0000000},  // writing 0 keeps 31, 29, 28
        {true, 0x80000000, 0x30000000},  // 1 clears 31
        {true, 0x10000000, 0xA0000000},  // 1 clears 28
        {true, 0x90000000, 0x20000000},
        {true, 0x20000000, 0xB0000000},  // 29 is not cleared by a write
        {true, 0x48007F06, 0xF8007F06},  // masks, length and channel come from the value
        {false, 0xB0000000, 0x00000000},  // 31, 29, 28 are never set by a write
        {false, 0x4FFFFFFE, 0x4FFFFFFE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << "write " << c.value << (c.pending ? " pending" : ""));
        reset_registers();
        if (c.pending) {
            transfer(1, 0x00, 3);  // absent pad: 31 and 29
            si_write(kPoll, 0x80, 4);
            si_retrace_poll();  // new data: 28
            // 0xB0000000 holds the three pending bits, 0x300 is the length 3 and 0x002 is channel
            // 1.
            ASSERT_EQ(si_read(kControl, 4), 0xB0000302u);
        }
        si_write(kControl, c.value, 4);
        EXPECT_EQ(si_read(kControl, 4), c.expected) << std::hex << si_read(kControl, 4);
    }
}

TEST_F(SerialInterface, StatusWriteClearsOnlyErrorBits) {
    const struct {
        uint32_t value, expected;
    } cases[] = {
        {0xFFFFFFFF, 0x20000000},
        {0x08000000, 0x20080000},
        {0x20000000, 0x28080000},  // new data is cleared by reading, not writing
        {0x00000000, 0x28080000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << "write " << c.value);
        reset_registers();
        // Turning the flag off for one transfer makes channel 0 fail to respond. With the flag
        // back on, the poll delivers data on the same channel, so its error and new-data bits are
        // set together.
        g_gamecube = 0;
        transfer(0, 0x00, 3);  // no response on channel 0
        g_gamecube = 1;
        si_write(kPoll, 0xC0, 4);
        si_retrace_poll();  // new data on 0, no response on 1
        ASSERT_EQ(si_read(kStatus, 4), 0x28080000u);
        si_write(kStatus, c.value, 4);
        EXPECT_EQ(si_read(kStatus, 4), c.expected) << std::hex << si_read(kStatus, 4);
    }
}

TEST_F(SerialInterface, RetracePollFillsPolledChannels) {
    g_injected.buttons = kClassicB;
    g_injected.rt = 1;
    // reset_registers does not clear the input words, so they may hold reports from earlier tests.
    // They are compared with their earlier value, not with zero.
    const uint32_t unpolled[] = {si_read(in_high(2), 4), si_read(in_high(3), 4)};
    si_write(in_high(2), 0x1234, 4);  // the guest cannot write the input words
    si_write(kPoll, 0xC0, 4);         // channels 0 and 1
    EXPECT_FALSE(si_retrace_poll()) << "read-status interrupt masked";

    EXPECT_EQ(si_read(kStatus, 4), 0x20080000u) << "new data on 0, no response on 1";
    EXPECT_EQ(si_read(kControl, 4), 0x10000000u);
    EXPECT_EQ(si_read(in_low(0), 4), 0x808000FFu);
    // An absent pad is marked by the top bit of the high word, with the rest of the report zero.
    EXPECT_EQ(si_read(in_high(1), 4), 0x80000000u);
    EXPECT_EQ(si_read(in_low(1), 4), 0u);
    EXPECT_EQ(si_read(in_high(2), 4), unpolled[0]) << "not polled";
    EXPECT_EQ(si_read(in_high(3), 4), unpolled[1]) << "not polled";

    // The poll's return value follows the mask: the same poll that returned false above now
    // returns true.
    si_write(kControl, 0x08000000, 4);  // enable the read-status interrupt
    EXPECT_TRUE(si_retrace_poll());
    EXPECT_TRUE(si_interrupt_asserted());
}

TEST_F(SerialInterface, ReadingTheReportAcknowledgesIt) {
    si_write(kPoll, 0x80, 4);
    si_retrace_poll();
    ASSERT_EQ(si_read(kControl, 4), 0x10000000u);

    EXPECT_EQ(si_read(in_low(0), 4), 0x80800000u);
    // Channel 1 has no new data, so reading its high word must not acknowledge channel 0's report.
    // Reading channel 0's low word does not either.
    si_read(in_high(1), 4);
    EXPECT_EQ(si_read(kControl, 4), 0x10000000u) << "other reads keep the read-status bit";
    EXPECT_EQ(si_read(in_high(0), 4), 0x00808080u);
    EXPECT_EQ(si_read(kStatus, 4), 0u);
    EXPECT_EQ(si_read(kControl, 4), 0u) << "the last new-data bit cleared it";
}

TEST_F(SerialInterface, NoPollWithoutEnabledChannels) {
    const uint32_t before = si_read(in_high(0), 4);
    g_injected.buttons = kClassicX | kClassicY;  // a report no other test leaves behind
    // The enable bits are the upper four of the byte, 0x80 for channel 0 down to 0x10 for channel
    // 3.
    si_write(kPoll, 0x0F, 4);                    // not the enable bits
    EXPECT_FALSE(si_retrace_poll());
    EXPECT_EQ(si_read(kStatus, 4), 0u);
    EXPECT_EQ(si_read(in_high(0), 4), before);
}

TEST_F(SerialInterface, WiiDiscHasNoPads) {
    g_gamecube = 0;
    transfer(0, 0x00, 3);
    EXPECT_EQ(si_read(kStatus, 4), 0x08000000u);
    EXPECT_EQ(si_read(kControl, 4) & 0xE0000000, 0xA0000000u);

    si_write(kStatus, 0x0F0F0F0F, 4);
    si_write(kControl, 0x88000000, 4);  // read-status interrupt enabled
    const uint32_t before = si_read(in_high(0), 4);
    g_injected.buttons = kClassicX | kClassicY;  // a report no other test leaves behind
    // All four channels are enabled, yet status stays 0: with the flag off the poll does nothing,
    // where an absent pad on a GameCube disc would get its no-response bit.
    si_write(kPoll, 0xF0, 4);
    EXPECT_FALSE(si_retrace_poll());
    EXPECT_EQ(si_read(kStatus, 4), 0u);
    EXPECT_EQ(si_read(in_high(0), 4), before);
}

TEST_F(SerialInterface, OutputWordsKeepWhatIsWritten) {
    for (uint32_t value : {0x00400301u, 0x00400300u, 0x00400302u}) {
        si_write(out_word(3), value, 4);
        EXPECT_EQ(si_read(out_word(3), 4), value);
    }
}

}  // namespace
